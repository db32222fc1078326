import { Button, Dialog, DialogActions, DialogBody, DialogContent, DialogSurface, DialogTitle } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { tutorialOpenAtom } from "../../state/tutorial";

/**
 * Where the tutorial dialog opens. The tutorial itself is not built yet: until it is, opening it
 * says so instead of pretending to start.
 */
export function TutorialDialogSlot() {
  const [open, setOpen] = useAtom(tutorialOpenAtom);
  return (
    <Dialog open={open} onOpenChange={(_, data) => setOpen(data.open)}>
      <DialogSurface>
        <DialogBody>
          <DialogTitle>新手引导</DialogTitle>
          <DialogContent>新手引导尚未提供 · The tutorial is not available yet</DialogContent>
          <DialogActions>
            <Button appearance="primary" onClick={() => setOpen(false)}>
              OK
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}

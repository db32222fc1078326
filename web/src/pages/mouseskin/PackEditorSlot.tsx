import { Button, Dialog, DialogActions, DialogBody, DialogContent, DialogSurface, DialogTitle } from "@fluentui/react-components";
import { useTranslation } from "react-i18next";
import type { NativeCursorDraft } from "../../shell/commands.gen";
import type { NativePack } from "../../shell/skin-store";

/** What the pointer skin editor gets from this page; the editor itself calls `onSave` and `onDelete`. */
export type PackEditorProps = {
  mode: "create" | "edit";
  pack: NativePack | null;
  draft: NativeCursorDraft | null;
  /** Whether the pack is the one applied now. */
  applied: boolean;
  onClose: () => void;
  /** Runs the editor's save operation as a Windows cursor change, lists and applies the saved pack. */
  onSave: (save: () => Promise<NativePack>) => Promise<void>;
  onDelete: () => Promise<void>;
};

/** Stand-in until the pointer skin editor exists: it says so and offers nothing else. */
export function PackEditorSlot({ onClose }: PackEditorProps) {
  const { t } = useTranslation();
  return (
    <Dialog open onOpenChange={(_, d) => !d.open && onClose()}>
      <DialogSurface style={{ maxWidth: "360px" }}>
        <DialogBody>
          <DialogTitle>{t("settings.mouseskin.nativePack.create")}</DialogTitle>
          <DialogContent>The pointer skin editor is not available yet.</DialogContent>
          <DialogActions>
            <Button onClick={onClose}>{t("common.close", "Close")}</Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}

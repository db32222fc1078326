import { Button, Dialog, DialogActions, DialogBody, DialogContent, DialogSurface, DialogTitle } from "@fluentui/react-components";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

type Props = {
  open: boolean;
  title: string;
  text: ReactNode;
  onCancel: () => void;
  onConfirm: () => void;
  /** An alert is not dismissed by a click beside it. */
  alert?: boolean;
  /** While busy, Cancel is disabled and the dialog does not close by itself. */
  busy?: boolean;
  maxWidth?: number;
  testId?: string;
};

/** The page's question dialogs: a title, a text, Cancel and Confirm. */
export function ConfirmDialog({ open, title, text, onCancel, onConfirm, alert, busy = false, maxWidth = 360, testId }: Props) {
  const { t } = useTranslation();
  return (
    <Dialog open={open} modalType={alert ? "alert" : "modal"} onOpenChange={(_, d) => !d.open && !busy && onCancel()}>
      <DialogSurface style={{ maxWidth: `${maxWidth}px` }} data-testid={testId}>
        <DialogBody>
          <DialogTitle>{title}</DialogTitle>
          <DialogContent style={{ whiteSpace: "pre-line" }}>{text}</DialogContent>
          <DialogActions>
            <Button disabledFocusable={busy} onClick={onCancel}>
              {t("common.cancel")}
            </Button>
            <Button appearance="primary" disabledFocusable={busy} onClick={onConfirm}>
              {t("common.confirm")}
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}

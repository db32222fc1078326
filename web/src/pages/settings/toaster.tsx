import { Toast, ToastBody, Toaster, ToastTitle, useToastController, type ToastIntent } from "@fluentui/react-components";
import { useCallback } from "react";

export const SETTINGS_TOASTER_ID = "settings-toaster";

/** The settings window's one toaster, in a full-window layer above everything that lets the pointer through. */
export function SettingsToaster() {
  return (
    <div
      data-testid="settings-toaster-layer"
      style={{ position: "fixed", inset: 0, zIndex: 1000001, pointerEvents: "none" }}
    >
      <Toaster toasterId={SETTINGS_TOASTER_ID} position="top" timeout={3000} inline />
    </div>
  );
}

/** Raises a short notice in the settings window's toaster, with an optional detail line under it. */
export function useSettingsToast(): (text: string, intent: Extract<ToastIntent, "success" | "error" | "warning" | "info">, detail?: string) => void {
  const { dispatchToast } = useToastController(SETTINGS_TOASTER_ID);
  return useCallback(
    (text, intent, detail) =>
      dispatchToast(
        <Toast>
          <ToastTitle>{text}</ToastTitle>
          {detail && <ToastBody>{detail}</ToastBody>}
        </Toast>,
        { intent },
      ),
    [dispatchToast],
  );
}

import { Button, makeStyles, mergeClasses } from "@fluentui/react-components";
import { useEffect, useMemo, useSyncExternalStore, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { openExternally, webAddressOf } from "../../shell/external-links";
import { DialogPage, useDialogStyles } from "../settings/DialogPage";
import { closeWindow } from "../settings/drag";
import { nativeUpdatePort } from "./native-port";
import { UpdateFlow, type UpdatePort } from "./update-flow";
import { primaryLabel, progressFill } from "./update-logic";

const useStyles = makeStyles({
  tooOld: { margin: 0, color: "red" },
  notes: { userSelect: "text", "& img": { maxWidth: "100%" } },
  alert: { color: "#b10e1e", margin: "8px 24px 12px" },
  buttons: { display: "flex", width: "100%" },
  // Each button takes an equal share of the row.
  share: { flex: "1 1 0", minWidth: 0 },
});

/** Links of the release notes open in the system browser (web addresses only), never in the window. */
function openNotesLink(event: MouseEvent<HTMLElement>) {
  const anchor = (event.target as Element).closest("a");
  if (!anchor) return;
  event.preventDefault();
  const address = webAddressOf(anchor);
  if (address) void openExternally(address);
}

export function UpdatePage({ port = nativeUpdatePort }: { port?: UpdatePort }) {
  const styles = useStyles();
  const shared = useDialogStyles();
  const { t } = useTranslation();
  const flow = useMemo(() => new UpdateFlow(port), [port]);
  const state = useSyncExternalStore(flow.subscribe, flow.snapshot);

  useEffect(() => {
    void flow.check();
  }, [flow]);

  const label = primaryLabel(state.status, state.error, state.received, state.total);
  const fill = progressFill(state.status, state.received, state.total);
  const enabled = state.status === "ready";
  const cancellable = (state.status === "checking" || state.status === "downloading") && !state.closing;

  return (
    <DialogPage
      testId="update-background"
      heading={
        <>
          <h1 className={shared.title}>{t("update.newVersion", { version: state.newVersion || "..." })}</h1>
          {state.mandatory && <p className={styles.tooOld}>{t("update.versionTooOld")}</p>}
        </>
      }
    >
      <div
        className={mergeClasses(shared.content, styles.notes)}
        data-testid="update-notes"
        onClick={openNotesLink}
        onAuxClick={openNotesLink}
        // Made from Markdown and sanitised to an allow-list (notes.ts).
        dangerouslySetInnerHTML={{ __html: state.notes }}
      />
      {state.error && (
        <p role="alert" className={styles.alert}>
          {t(`update.${state.error}`)}
          {state.reason && (
            <>
              <br />
              <span data-testid="update-reason">{t(`update.reason.${state.reason}`)}</span>
            </>
          )}
        </p>
      )}
      {state.status === "checking" && cancellable && (
        <div className={styles.buttons}>
          <Button data-testid="update-cancel" className={mergeClasses(shared.button, styles.share)} onClick={() => void flow.cancel()}>
            {t("update.cancel")}
          </Button>
        </div>
      )}
      {state.status !== "checking" && (
        <div className={styles.buttons}>
          {!state.mandatory && state.status === "ready" && (
            <Button className={mergeClasses(shared.button, styles.share)} onClick={closeWindow}>
              {t("update.updateLater")}
            </Button>
          )}
          {cancellable && (
            <Button data-testid="update-cancel" className={mergeClasses(shared.button, styles.share)} onClick={() => void flow.cancel()}>
              {t("update.cancel")}
            </Button>
          )}
          <Button
            appearance="primary"
            data-testid="update-primary"
            className={mergeClasses(shared.button, styles.share, shared.accent)}
            disabled={!enabled}
            style={fill ? { background: fill.background, color: fill.light ? "#FFFFFF" : "#503A2A" } : undefined}
            data-fill={fill ? "progress" : "none"}
            onClick={() => void flow.run()}
          >
            {t(label.key, label.values)}
          </Button>
        </div>
      )}
    </DialogPage>
  );
}

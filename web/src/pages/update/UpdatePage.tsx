import { Button, FluentProvider, makeStyles, mergeClasses } from "@fluentui/react-components";
import { useEffect, useMemo, useSyncExternalStore, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { openExternally, webAddressOf } from "../../shell/external-links";
import { lightTheme } from "../../theme/themes";
import { closeWindow, DRAG_REGION_ATTRIBUTE, startWindowDrag } from "../settings/drag";
import { Logo } from "../settings/icons";
import { WindowFrame } from "../settings/WindowFrame";
import { nativeUpdatePort } from "./native-port";
import { UpdateFlow, type UpdatePort } from "./update-flow";
import { primaryLabel, progressFill } from "./update-logic";

const useStyles = makeStyles({
  page: { height: "100%", display: "flex", flexDirection: "column", fontSize: "16px", userSelect: "none" },
  header: {
    marginTop: "36px",
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    gap: "12px",
    // The header lets the pointer through to the background, which moves the window.
    pointerEvents: "none",
  },
  title: { margin: 0, fontSize: "20px", fontWeight: 500, color: "#222222" },
  tooOld: { margin: 0, color: "red" },
  content: {
    flex: 1,
    minHeight: 0,
    overflowY: "auto",
    marginTop: "12px",
    padding: "12px 24px",
    color: "#444",
    userSelect: "text",
    "& img": { maxWidth: "100%" },
  },
  alert: { color: "#b10e1e", margin: "8px 24px 12px" },
  buttons: { display: "flex", width: "100%" },
  button: { flex: "1 1 0", height: "64px", borderRadius: 0, fontSize: "20px", fontWeight: 500, maxWidth: "none", minWidth: 0 },
  primary: {
    background: "#E3AF86",
    color: "#503A2A",
    ":hover": { background: "#DDA276", color: "#503A2A" },
    ":hover:active": { background: "#D2976D", color: "#503A2A" },
  },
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
  const { t } = useTranslation();
  const flow = useMemo(() => new UpdateFlow(port), [port]);
  const state = useSyncExternalStore(flow.subscribe, flow.snapshot);

  useEffect(() => {
    void flow.check();
  }, [flow]);

  const label = primaryLabel(state.status, state.error, state.received, state.total);
  const fill = progressFill(state.status, state.received, state.total);
  const enabled = state.status === "ready";

  return (
    <WindowFrame borderRadius={24}>
      <FluentProvider theme={lightTheme} style={{ height: "100%", background: "transparent" }}>
        <div
          className={styles.page}
          data-testid="update-background"
          {...{ [DRAG_REGION_ATTRIBUTE]: "" }}
          onMouseDown={(e) => {
            if (e.button === 0 && e.target === e.currentTarget) startWindowDrag();
          }}
        >
          <div className={styles.header}>
            <Logo width={211} height={48} />
            <h1 className={styles.title}>{t("update.newVersion", { version: state.newVersion || "..." })}</h1>
            {state.mandatory && (
              <p className={styles.tooOld} data-testid="update-too-old">
                {t("update.versionTooOld")}
              </p>
            )}
          </div>
          <div
            className={styles.content}
            data-testid="update-notes"
            onClick={openNotesLink}
            onAuxClick={openNotesLink}
            // Made from Markdown and sanitised to an allow-list (notes.ts).
            dangerouslySetInnerHTML={{ __html: state.notes }}
          />
          {state.error && (
            <p role="alert" className={styles.alert}>
              {t(`update.${state.error}`)}
            </p>
          )}
          {state.status !== "checking" && (
            <div className={styles.buttons}>
              {!state.mandatory && state.status === "ready" && (
                <Button className={styles.button} onClick={closeWindow}>
                  {t("update.updateLater")}
                </Button>
              )}
              <Button
                appearance="primary"
                data-testid="update-primary"
                className={mergeClasses(styles.button, styles.primary)}
                disabled={!enabled}
                style={fill ? { background: fill.background, color: fill.light ? "#FFFFFF" : "#503A2A" } : undefined}
                data-fill={fill ? "progress" : "none"}
                onClick={() => void flow.run()}
              >
                {t(label.key, label.values)}
              </Button>
            </div>
          )}
        </div>
      </FluentProvider>
    </WindowFrame>
  );
}

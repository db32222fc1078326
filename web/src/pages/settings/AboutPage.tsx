import { Button, makeStyles } from "@fluentui/react-components";
import { useSetAtom } from "jotai";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell/ipc";
import { tutorialOpenAtom } from "../../state/tutorial";
import { closeWindow } from "./drag";
import { Logo } from "./icons";
import { useSettingsToast } from "./toaster";

/** Side of the bottom-right square whose double click opens the log folder. */
export const LOG_CORNER_SIZE = 180;

/** Whether a point of the window lies in the log folder's corner. */
export function inLogCorner(x: number, y: number, width: number, height: number): boolean {
  return x >= width - LOG_CORNER_SIZE && x < width && y >= height - LOG_CORNER_SIZE && y < height;
}

const useStyles = makeStyles({
  page: {
    minHeight: "100%",
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    justifyContent: "center",
    gap: "12px",
    fontSize: "16px",
    overflowX: "hidden",
  },
  logo: { width: "284px", maxWidth: "100%" },
  version: { margin: 0, overflowWrap: "anywhere", textAlign: "center", color: "#222222" },
  update: {
    minWidth: "144px",
    height: "36px",
    borderRadius: "999px",
    fontWeight: 500,
    ":enabled": { background: "#E3AF86" },
    ":enabled:hover": { background: "#DDA276" },
  },
  corner: {
    position: "fixed",
    right: 0,
    bottom: 0,
    width: `${LOG_CORNER_SIZE}px`,
    height: `${LOG_CORNER_SIZE}px`,
    zIndex: 1000,
    userSelect: "none",
    // The corner is found by position: clicks go on to whatever lies beneath it.
    pointerEvents: "none",
  },
});

export function AboutPage() {
  const styles = useStyles();
  const { t } = useTranslation();
  const toast = useSettingsToast();
  const setTutorialOpen = useSetAtom(tutorialOpenAtom);
  const [version, setVersion] = useState("");
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    let live = true;
    invoke("plugin:app|version").then(
      (v) => live && setVersion(String(v)),
      (e) => console.warn("Could not read the version:", e),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const onDoubleClick = (e: MouseEvent) => {
      if (!inLogCorner(e.clientX, e.clientY, window.innerWidth, window.innerHeight)) return;
      invoke("open_log_directory").catch((error) => {
        console.error("Failed to open log directory:", error);
        toast(t("settings.about.openLogDirectoryFailed"), "error");
      });
    };
    window.addEventListener("dblclick", onDoubleClick);
    return () => window.removeEventListener("dblclick", onDoubleClick);
  }, [toast, t]);

  const checkForUpdate = async () => {
    setChecking(true);
    try {
      const update = await invoke("plugin:updater|check");
      if (update) {
        // The update window takes over; its own failures are its page's to show.
        invoke("open_update_window").catch(() => {});
        closeWindow();
      } else {
        toast(t("settings.about.latestVersion"), "success");
      }
    } catch (e) {
      // A failed check ends quietly.
      console.warn("Update check failed:", e);
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className={styles.page}>
      <div className={styles.logo}>
        <Logo width={284} height={64} />
      </div>
      <p className={styles.version} data-testid="about-version">
        {t("settings.about.currentVersion", { version })}
      </p>
      <Button onClick={() => setTutorialOpen(true)}>新手引导</Button>
      <Button appearance="primary" shape="circular" className={styles.update} disabled={checking} onClick={() => void checkForUpdate()}>
        {checking ? t("settings.about.checkingUpdate") : t("settings.about.checkUpdate")}
      </Button>
      <div className={styles.corner} data-testid="log-corner" aria-hidden="true" />
    </div>
  );
}

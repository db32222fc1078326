import { Button, Checkbox, makeStyles, mergeClasses } from "@fluentui/react-components";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell/ipc";
import { configStore } from "../../shell/store";
import { DialogPage, useDialogStyles } from "./DialogPage";
import { closeWindow } from "./drag";

/** The record the start-up reads to decide whether to open this window again; its other members are kept. */
export type HotkeyConflictConfig = { ignore: boolean } & Record<string, unknown>;

const RECORD_KEY = "hotkey_conflict";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The stored record as `config.json` keeps it: JSON text inside a string (or, written natively, the
 * plain record). Anything unreadable reads as no record.
 */
export function readConflictRecord(stored: unknown): Record<string, unknown> {
  let value = stored;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return {};
    }
  }
  return isRecord(value) ? value : {};
}

/** The record with `ignore` set and every other member kept. */
export function withIgnore(record: Record<string, unknown>, ignore: boolean): HotkeyConflictConfig {
  return { ...record, ignore };
}

/** The record of the "Don't show again" box: read once at start, written at every change. */
function useConflictRecord(): [Record<string, unknown>, (ignore: boolean) => void] {
  const [record, setRecord] = useState<Record<string, unknown>>({});
  const changed = useRef(false);
  useEffect(() => {
    configStore.getItem(RECORD_KEY).then(
      (stored) => {
        // A choice made while the read was on its way is newer.
        if (!changed.current) setRecord(readConflictRecord(stored));
      },
      (e) => console.warn("Could not read the hotkey conflict setting:", e),
    );
  }, []);
  const setIgnore = (ignore: boolean) => {
    changed.current = true;
    const next = withIgnore(record, ignore);
    setRecord(next);
    configStore.setItem(RECORD_KEY, JSON.stringify(next)).catch((e) => console.error("Could not store the hotkey conflict setting:", e));
  };
  return [record, setIgnore];
}

const useStyles = makeStyles({
  paragraph: { margin: "0 0 8px" },
  ignoreRow: { display: "flex", justifyContent: "center", alignSelf: "center" },
  buttons: { display: "grid", gridTemplateColumns: "1fr 1fr", marginTop: "12px" },
});

export function HotkeyConflictPage() {
  const styles = useStyles();
  const shared = useDialogStyles();
  const { t } = useTranslation();
  const [record, setIgnore] = useConflictRecord();
  const ignore = record.ignore === true;

  return (
    <DialogPage testId="conflict-background" heading={<h1 className={shared.title}>{t("settings.hotkey.conflict")}</h1>}>
      <div className={shared.content}>
        <p className={styles.paragraph}>{t("settings.hotkey.conflictDetected")}</p>
        <p className={styles.paragraph}>{t("settings.hotkey.resetHotkeyWarning")}</p>
      </div>
      <div className={styles.ignoreRow}>
        <Checkbox
          checked={ignore}
          label={t("settings.hotkey.dontShowAgain")}
          onChange={(_, data) => setIgnore(data.checked === true)}
        />
      </div>
      <div className={styles.buttons}>
        <Button className={shared.button} onClick={closeWindow}>
          {t("settings.hotkey.resetLater")}
        </Button>
        <Button
          appearance="primary"
          className={mergeClasses(shared.button, shared.accent)}
          onClick={() => {
            invoke("open_settings_window", { path: "hotkey" }).catch(() => {});
            closeWindow();
          }}
        >
          {t("settings.hotkey.goToReset")}
        </Button>
      </div>
    </DialogPage>
  );
}

import { Button, Field, Input, makeStyles } from "@fluentui/react-components";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell/ipc";

const useStyles = makeStyles({
  row: { display: "flex", alignItems: "center", gap: "8px", minWidth: 0 },
  path: { flex: "1 1 auto", minWidth: 0, maxWidth: "420px", borderRadius: "8px" },
  change: { flex: "none" },
});

type Failure = "load" | "change" | null;

/** Shows the folder screenshots are saved into, and changes it through the native folder dialog. */
export function ScreenshotFolderField() {
  const styles = useStyles();
  const { t } = useTranslation();
  const [path, setPath] = useState("");
  const [loading, setLoading] = useState(true);
  const [changing, setChanging] = useState(false);
  const [failure, setFailure] = useState<Failure>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    invoke("screenshot_directory").then(
      (dir) => {
        if (mounted.current) setPath(dir);
      },
      (e) => {
        console.error("Screenshot folder could not be loaded", e);
        if (mounted.current) setFailure("load");
      },
    ).finally(() => {
      if (mounted.current) setLoading(false);
    });
    return () => {
      mounted.current = false;
    };
  }, []);

  const change = async () => {
    setChanging(true);
    try {
      const chosen = await invoke("screenshot_choose_directory");
      // Null: the user cancelled the dialog.
      if (chosen !== null && mounted.current) {
        setPath(chosen);
        setFailure(null);
      }
    } catch (e) {
      console.error("Screenshot folder could not be changed", e);
      if (mounted.current) setFailure("change");
    } finally {
      if (mounted.current) setChanging(false);
    }
  };

  const message =
    failure === "load" ? t("screenshot.loadSaveDirectoryFailed") : failure === "change" ? t("screenshot.changeSaveDirectoryFailed") : undefined;

  return (
    <Field
      label={t("screenshot.saveDirectory")}
      orientation="horizontal"
      validationState={message ? "error" : "none"}
      validationMessage={message}
      data-testid="screenshot-folder-field"
    >
      {(fieldProps) => (
        <div className={styles.row}>
          <Input {...fieldProps} className={styles.path} readOnly value={path} title={path} />
          <Button className={styles.change} disabled={loading || changing} onClick={() => void change()}>
            {t("screenshot.changeSaveDirectory")}
          </Button>
        </div>
      )}
    </Field>
  );
}

import { Button, Input, makeStyles, mergeClasses, Tooltip } from "@fluentui/react-components";
import { Checkmark16Regular, Dismiss16Regular } from "@fluentui/react-icons";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { Hotkey } from "../../shell/command-types";
import { invoke } from "../../shell/ipc";
import { useSettingsToast } from "../settings/toaster";
import { formatAccelerator, isCompleteCombination, keysFromKeyboardEvent } from "./accelerator";

export type HotkeyInputProps = {
  name: string;
  value?: string | null;
  conflict?: boolean;
  singleKey?: boolean;
  /** The parent owns value and conflict and hears of changes; otherwise the field loads its own record. */
  uncontrolled?: boolean;
  onSave?: (record: Hotkey) => void;
  onClear?: () => void;
};

const useStyles = makeStyles({
  wrap: { display: "flex", flexDirection: "column", gap: "4px" },
  input: { width: "180px", borderRadius: "8px" },
  button: { minWidth: "auto", padding: 0, border: "none" },
  save: { color: "#107C10" },
  remove: { color: "#585858" },
  conflict: { color: "#D13438", fontSize: "14px", lineHeight: "20px" },
});

/** Captures and saves one hotkey: the last key press is what gets saved, on leaving the field or with the check mark. */
export function HotkeyInput({ name, value, conflict, singleKey = false, uncontrolled = false, onSave, onClear }: HotkeyInputProps) {
  const styles = useStyles();
  const { t } = useTranslation();
  const toast = useSettingsToast();
  const [shown, setShown] = useState<string | null>(uncontrolled ? (value ?? null) : null);
  const [conflicted, setConflicted] = useState(uncontrolled ? Boolean(conflict) : false);
  const [keys, setKeys] = useState<string[]>([]);
  const [editing, setEditing] = useState(false);
  const saving = useRef(false);
  const mounted = useRef(true);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!uncontrolled) return;
    setShown(value ?? null);
    setConflicted(Boolean(conflict));
  }, [uncontrolled, value, conflict]);

  useEffect(() => {
    if (uncontrolled) return;
    let current = true;
    invoke("hotkey_get", { name }).then(
      (record) => {
        if (!current) return;
        setShown(record.value ?? null);
        setConflicted(record.conflict);
      },
      (e) => console.warn(`Could not load the hotkey ${name}:`, e),
    );
    return () => {
      current = false;
    };
  }, [uncontrolled, name]);

  const complete = isCompleteCombination(keys, singleKey);

  const save = async () => {
    if (keys.length === 0 || saving.current) return;
    saving.current = true;
    try {
      const record = await invoke("hotkey_register", { name, value: keys.join("+") });
      if (!mounted.current) return;
      setShown(record.value ?? null);
      setConflicted(record.conflict);
      onSave?.(record);
      setKeys([]);
      if (record.conflict) toast(t("settings.hotkey.conflictTips"), "warning");
      else toast(t("settings.hotkey.saveSuccess"), "success");
    } catch (e) {
      // The captured keys stay, so leaving and entering the field again retries.
      console.warn(`Could not save the hotkey ${name}:`, e);
    } finally {
      saving.current = false;
      if (mounted.current) setEditing(false);
    }
  };

  const remove = async () => {
    try {
      await invoke("hotkey_unregister", { name });
    } catch (e) {
      console.warn(`Could not delete the hotkey ${name}:`, e);
      return;
    }
    if (!mounted.current) return;
    setShown(null);
    setConflicted(false);
    onClear?.();
    input.current?.focus();
    setEditing(true);
    toast(t("settings.hotkey.deleteSuccess"), "success");
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.defaultPrevented) return;
    // A bound field keeps its binding: only deleting it makes room for a new one.
    if (shown !== null) return;
    e.preventDefault();
    if (e.key === "Enter") {
      e.currentTarget.blur();
      return;
    }
    setKeys(keysFromKeyboardEvent(e));
  };

  const onBlur = () => {
    const wasEditing = editing;
    setEditing(false);
    if (wasEditing && complete) void save();
  };

  const endButton = (tip: string, className: string, icon: JSX.Element, onClick: () => void, testId: string, keepFocus = false) => (
    <Tooltip content={tip} relationship="label">
      <Button
        className={mergeClasses(styles.button, className)}
        appearance="transparent"
        size="small"
        icon={icon}
        // Keeps the focus in the field, so that the press does not count as leaving it.
        onMouseDown={keepFocus ? (e) => e.preventDefault() : undefined}
        onClick={onClick}
        data-testid={testId}
      />
    </Tooltip>
  );

  const after = editing
    ? complete && endButton(t("settings.hotkey.saveHotkey"), styles.save, <Checkmark16Regular />, () => void save(), "hotkey-save", true)
    : shown !== null && endButton(t("settings.hotkey.deleteHotkey"), styles.remove, <Dismiss16Regular />, () => void remove(), "hotkey-delete");

  return (
    <div className={styles.wrap}>
      <Input
        ref={input}
        className={styles.input}
        data-hotkey={name}
        value={formatAccelerator(shown ?? keys.join("+"))}
        placeholder={t("settings.hotkey.enterHotkey")}
        readOnly={shown !== null}
        onChange={() => undefined}
        onFocus={() => {
          if (shown === null) setEditing(true);
        }}
        onKeyDown={onKeyDown}
        onBlur={onBlur}
        contentAfter={after || undefined}
        autoComplete="off"
        spellCheck={false}
      />
      {conflicted && <span className={styles.conflict}>{t("settings.hotkey.conflictTips")}</span>}
    </div>
  );
}

import { Button, Input, makeStyles, mergeClasses } from "@fluentui/react-components";
import { ArrowClockwise20Regular } from "@fluentui/react-icons";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Hotkey } from "../../shell/command-types";
import { invoke } from "../../shell/ipc";
import { useSettingsToast } from "../settings/toaster";
import { hotkeyGroups, isPair, type HotkeyRow } from "./groups";
import { HotkeyInput } from "./HotkeyInput";
import { ScreenshotFolderField } from "./ScreenshotFolderField";

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "24px" },
  top: { display: "flex" },
  reset: {
    minWidth: "144px",
    minHeight: "36px",
    fontWeight: 500,
    background: "#E3AF86",
    border: "none",
    ":hover": { background: "#DDA276" },
    ":hover:active": { background: "#D2976D" },
  },
  tabs: { display: "flex", flexWrap: "wrap", columnGap: "32px", rowGap: "12px", paddingBottom: "12px", borderBottom: "2px solid #FAFAFA" },
  tab: {
    position: "relative",
    background: "none",
    border: "none",
    padding: 0,
    cursor: "pointer",
    fontSize: "14px",
    lineHeight: "24px",
    whiteSpace: "nowrap",
    color: "#B0B0B0",
    ":hover": { color: "#222222" },
  },
  selected: {
    color: "#222222",
    fontWeight: 500,
    "::after": {
      content: '""',
      position: "absolute",
      left: "20%",
      width: "60%",
      bottom: "-12px",
      height: "4px",
      borderRadius: "10px",
      background: "#E3AF86",
    },
  },
  grid: {
    display: "grid",
    gridTemplateColumns: "repeat(2, minmax(0, 1fr))",
    gap: "20px",
    "@media (max-width: 779px)": { gridTemplateColumns: "minmax(0, 1fr)" },
  },
  // A pair keeps the grid's columns on a wide page, and stays one line (wrapping if it must) on a narrow one.
  pair: {
    gridColumn: "1 / -1",
    display: "grid",
    gridTemplateColumns: "repeat(2, minmax(0, 1fr))",
    gap: "20px",
    "@media (max-width: 779px)": { display: "flex", flexWrap: "wrap" },
  },
  row: { display: "grid", gridTemplateColumns: "96px auto", alignItems: "start", columnGap: "8px" },
  label: { fontSize: "14px", color: "#222222", lineHeight: "20px", paddingTop: "6px" },
  fixed: { width: "180px", borderRadius: "8px" },
});

/** Every stored hotkey by group: bind, unbind, re-bind, see which ones the system refused. */
export function HotkeySettingsPage() {
  const styles = useStyles();
  const { t } = useTranslation();
  const toast = useSettingsToast();
  const [selected, setSelected] = useState("toolbar");
  const [list, setList] = useState<Hotkey[]>([]);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    invoke("hotkey_list").then(
      (hotkeys) => {
        if (mounted.current) setList(hotkeys);
      },
      // The fields stay empty; there is nothing more useful to show.
      (e) => console.warn("Could not load the hotkeys:", e),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const reset = async () => {
    let hotkeys: Hotkey[];
    try {
      hotkeys = await invoke("hotkey_reset", {});
    } catch (e) {
      console.warn("Could not restore the default hotkeys:", e);
      return;
    }
    if (!mounted.current) return;
    setList(hotkeys);
    toast(t("settings.hotkey.resetSuccess"), "success");
  };

  const groups = hotkeyGroups(t);
  const group = groups.find((g) => g.id === selected) ?? groups[0]!;

  const renderRow = (row: HotkeyRow) => {
    const record = list.find((h) => h.name === row.name);
    const value = record ? record.value : (row.value ?? null);
    const labelId = `hotkey-label-${row.name}`;
    return (
      <div key={row.name} className={styles.row} data-testid={`hotkey-row-${row.name}`}>
        <span id={labelId} className={styles.label}>
          {row.title}
        </span>
        {row.readonly ? (
          <Input className={styles.fixed} readOnly value={value ?? ""} aria-labelledby={labelId} />
        ) : (
          <div role="group" aria-labelledby={labelId}>
            <HotkeyInput
              name={row.name}
              uncontrolled
              value={value}
              conflict={record?.conflict ?? false}
              singleKey={row.singleKey}
              onSave={(saved) => setList((old) => [...old.filter((h) => h.name !== saved.name), saved])}
              onClear={() =>
                setList((old) => old.map((h) => (h.name === row.name ? { ...h, value: null, conflict: false } : h)))
              }
            />
          </div>
        )}
      </div>
    );
  };

  return (
    <div className={styles.page}>
      <div className={styles.top}>
        <Button appearance="primary" shape="circular" className={styles.reset} icon={<ArrowClockwise20Regular />} onClick={() => void reset()}>
          {t("settings.hotkey.resetDefault")}
        </Button>
      </div>
      <div role="tablist" className={styles.tabs}>
        {groups.map((g) => (
          <button
            key={g.id}
            type="button"
            role="tab"
            aria-selected={g.id === group.id}
            className={mergeClasses(styles.tab, g.id === group.id && styles.selected)}
            onClick={() => setSelected(g.id)}
          >
            {g.name}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={group.name} className={styles.grid} data-testid="hotkey-grid">
        {group.hotkeys.map((item) =>
          isPair(item) ? (
            <div key={item[0].name} className={styles.pair}>
              {item.map(renderRow)}
            </div>
          ) : (
            renderRow(item)
          ),
        )}
      </div>
      {group.id === "screenshot" && <ScreenshotFolderField />}
    </div>
  );
}

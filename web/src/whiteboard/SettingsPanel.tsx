import { Radio, RadioGroup, Switch } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { useTranslation } from "react-i18next";
import { HotkeyInput } from "../pages/hotkey";
import { whiteboardAutoSaveAtom, whiteboardRightClickActionAtom, whiteboardWatermarkAtom } from "../state/atoms";

export const WHITEBOARD_HOTKEY = "hotkey_tool_whiteboard";
const ACTIONS = [
  ["none", "canvas.none"],
  ["clear", "whiteboard.clear"],
  ["exit", "whiteboard.exit"],
] as const;

/** The whiteboard's settings in the settings window; the board reads them from local storage. */
export function WhiteboardSettingsPanel() {
  const { t } = useTranslation();
  const [watermark, setWatermark] = useAtom(whiteboardWatermarkAtom);
  const [action, setAction] = useAtom(whiteboardRightClickActionAtom);
  const [autoSave, setAutoSave] = useAtom(whiteboardAutoSaveAtom);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 16, padding: "16px 24px" }}>
      <h2 style={{ margin: 0, fontSize: 18 }}>{t("settings.features.whiteboard")}</h2>
      <Switch label={t("whiteboard.watermark")} checked={watermark} onChange={(_, d) => setWatermark(d.checked)} />
      <div data-testid="whiteboard-hotkey" style={{ display: "grid", gridTemplateColumns: "96px auto", alignItems: "start", columnGap: 8 }}>
        <span style={{ fontSize: 14, lineHeight: "20px", paddingTop: 6 }}>{t("settings.hotkey.title")}</span>
        <HotkeyInput name={WHITEBOARD_HOTKEY} />
      </div>
      <div role="group" aria-label={t("canvas.rightClickAction")}>
        <div style={{ fontSize: 14 }}>{t("canvas.rightClickAction")}</div>
        <div style={{ fontSize: 12, color: "#666" }}>{t("canvas.rightClickInfo")}</div>
        <RadioGroup layout="horizontal" value={action} onChange={(_, d) => setAction(d.value)}>
          {ACTIONS.map(([value, key]) => (
            <Radio key={value} value={value} label={t(key)} />
          ))}
        </RadioGroup>
      </div>
      <Switch label={t("whiteboard.autoSave")} checked={autoSave} onChange={(_, d) => setAutoSave(d.checked)} />
    </div>
  );
}

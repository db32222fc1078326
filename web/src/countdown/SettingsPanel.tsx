import { Switch } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { useTranslation } from "react-i18next";
import { HotkeyInput } from "../pages/hotkey";
import { countdownAudioAtom, countdownWatermarkAtom } from "../state/atoms";

export const COUNTDOWN_HOTKEY = "hotkey_tool_countdown";

/** The countdown's switches and hotkey in the settings window; both windows read the switches from local storage. */
export function CountdownSettingsPanel() {
  const { t } = useTranslation();
  const [watermark, setWatermark] = useAtom(countdownWatermarkAtom);
  const [audio, setAudio] = useAtom(countdownAudioAtom);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 16, padding: "16px 24px" }}>
      <h2 style={{ margin: 0, fontSize: 18 }}>{t("settings.features.countdown")}</h2>
      <Switch label={t("countdown.watermark")} checked={watermark} onChange={(_, d) => setWatermark(d.checked)} />
      <Switch label={t("countdown.audio")} checked={audio} onChange={(_, d) => setAudio(d.checked)} />
      <div data-testid="countdown-hotkey" style={{ display: "grid", gridTemplateColumns: "96px auto", alignItems: "start", columnGap: 8 }}>
        <span style={{ fontSize: 14, lineHeight: "20px", paddingTop: 6 }}>{t("settings.hotkey.title")}</span>
        <HotkeyInput name={COUNTDOWN_HOTKEY} />
      </div>
    </div>
  );
}

import { Switch } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { useTranslation } from "react-i18next";
import { countdownAudioAtom, countdownWatermarkAtom } from "../state/atoms";

/** The countdown's switches in the settings window; both windows read them from local storage. */
export function CountdownSettingsPanel() {
  const { t } = useTranslation();
  const [watermark, setWatermark] = useAtom(countdownWatermarkAtom);
  const [audio, setAudio] = useAtom(countdownAudioAtom);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 16, padding: "16px 24px" }}>
      <h2 style={{ margin: 0, fontSize: 18 }}>{t("settings.features.countdown")}</h2>
      <Switch label={t("countdown.watermark")} checked={watermark} onChange={(_, d) => setWatermark(d.checked)} />
      <Switch label={t("countdown.audio")} checked={audio} onChange={(_, d) => setAudio(d.checked)} />
    </div>
  );
}

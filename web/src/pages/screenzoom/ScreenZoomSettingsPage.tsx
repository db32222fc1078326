import { makeStyles, Radio, RadioGroup, Slider, Switch } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { HotkeyInput } from "../hotkey";
import { loadStoredZoom, writeZoomKey, zoomModeAtom, zoomScaleAtom, zoomSmoothAtom } from "./settings";

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "48px", padding: "16px 24px" },
  section: { display: "flex", flexDirection: "column", gap: "24px" },
  title: { margin: 0, fontSize: "20px", fontWeight: 700 },
  info: { margin: 0, color: "#B0B0B0" },
  sliderRow: { display: "flex", alignItems: "center", gap: "6px", width: "65%" },
  hotkey: { width: "min(100%, 14rem)" },
});

const logFailure = (what: string) => (e: unknown) => console.error(what, e);

/** The screen zoom's settings: mode, smooth zoom, zoom level and its hotkey. */
export function ScreenZoomSettingsPage() {
  const styles = useStyles();
  const { t } = useTranslation();
  const [smooth, setSmooth] = useAtom(zoomSmoothAtom);
  const [scale, setScale] = useAtom(zoomScaleAtom);
  const [mode, setMode] = useAtom(zoomModeAtom);

  // The store is what the zoom reads: its values win over the page's own copies.
  useEffect(() => {
    let live = true;
    void loadStoredZoom().then((stored) => {
      if (!live) return;
      if (stored.scale !== undefined) setScale(stored.scale);
      if (stored.smooth !== undefined) setSmooth(stored.smooth);
      if (stored.mode !== undefined) setMode(stored.mode);
    });
    return () => {
      live = false;
    };
  }, [setScale, setSmooth, setMode]);

  return (
    <div className={styles.page}>
      <section className={styles.section}>
        <h3 className={styles.title} id="zoom-mode-title">
          {t("screenshot.mode.title")}
        </h3>
        {/* Realtime mode is chosen only in the store file: the group offers the normal mode alone. */}
        <RadioGroup
          layout="horizontal"
          aria-labelledby="zoom-mode-title"
          value={mode}
          onChange={async (_, d) => {
            setMode(d.value);
            await writeZoomKey("mode", d.value).catch(logFailure("Could not store the zoom mode"));
          }}
        >
          <Radio value="normal" label={t("screenshot.mode.normal")} />
        </RadioGroup>
      </section>

      <section className={styles.section}>
        <div>
          <h3 className={styles.title}>{t("screenshot.smoothZoom")}</h3>
          <p className={styles.info}>{t("screenshot.smoothZoomInfo")}</p>
        </div>
        <Switch
          aria-label={t("screenshot.smoothZoom")}
          checked={smooth}
          onChange={(_, d) => {
            setSmooth(d.checked);
            void writeZoomKey("smooth", d.checked).catch(logFailure("Could not store smooth zoom"));
          }}
        />
      </section>

      <section className={styles.section}>
        <h3 className={styles.title} id="zoom-level-title">
          {t("screenshot.zoomLevel")}
        </h3>
        <div className={styles.sliderRow}>
          <span>1.25</span>
          <Slider
            min={1.25}
            max={4}
            step={0.25}
            value={scale}
            aria-labelledby="zoom-level-title"
            data-testid="zoom-level"
            style={{ flex: 1 }}
            onChange={(_, d) => {
              setScale(d.value);
              void writeZoomKey("scale", d.value).catch(logFailure("Could not store the zoom level"));
            }}
          />
          <span>4</span>
        </div>
      </section>

      <section className={styles.section}>
        <h3 className={styles.title}>{t("settings.hotkey.title")}</h3>
        <div className={styles.hotkey}>
          <HotkeyInput name="hotkey_screenshot" />
        </div>
      </section>
    </div>
  );
}

import { Button } from "@fluentui/react-components";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { DEFAULT_LASER, LASER_KEY, LASER_LIMITS, parseLaserSettings, writeLaserSettings, type LaserSettings } from "../../canvas/laser-settings";
import { isBool, useLocal, writeLocal } from "../../canvas/local-settings";
import { configStore } from "../../shell/store";
import { Section, SliderRow, SwitchSection, useLensStyles } from "../lens/parts";

// The pen canvas's settings. The canvas and the whiteboard read the switches from local storage
// and the laser trail from config.json, and follow both while they are open.

/** One local-storage flag as the canvas reads it (a stored non-boolean reads as the default). */
function useFlag(key: string, fallback: boolean): [boolean, (v: boolean) => void] {
  return [useLocal(key, fallback, isBool), (v) => writeLocal(key, v)];
}

/**
 * The laser trail as the page shows and edits it: null until the store first answers, since the
 * page writes the whole record and a change made before then would put the defaults over the
 * members the user did not touch. A change shows at once and the next one builds on it, so a
 * second change made before the store tells of the first keeps both. Until the store has told of
 * every write of this page it shows the page's own last value: an older echo would move a slider
 * back (and its next key press would start from there).
 */
function useEditedLaser(): [LaserSettings | null, (patch: Partial<LaserSettings>) => void, string | null, () => void] {
  const [value, setValue] = useState<LaserSettings | null>(null);
  // Why the stored trail could not be read (the sliders stay off until it can), and Retry's count.
  const [readError, setReadError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const latest = useRef<LaserSettings | null>(null);
  const unechoed = useRef<string[]>([]);
  const show = useRef((v: LaserSettings) => {
    latest.current = v;
    setValue(v);
  }).current;
  useEffect(() => {
    let active = true;
    setReadError(null);
    const stop = configStore.subscribeToChanges(LASER_KEY, (stored) => {
      // The store tells of writes in the order it took them: ours up to this one have landed.
      const ours = unechoed.current.indexOf(stored as string);
      if (ours >= 0) unechoed.current.splice(0, ours + 1);
      if (unechoed.current.length === 0) show(parseLaserSettings(stored));
    });
    // The subscription cannot tell that the store could not be read; this read can.
    configStore.getItem(LASER_KEY).catch((e: unknown) => {
      if (active) setReadError(e instanceof Error ? e.message : String(e));
    });
    return () => {
      active = false;
      stop();
    };
  }, [show, attempt]);
  const change = (patch: Partial<LaserSettings>) => {
    if (!latest.current) return;
    const next = { ...latest.current, ...patch };
    const text = JSON.stringify(next);
    show(next);
    unechoed.current.push(text);
    writeLaserSettings(next).catch((e) => {
      console.error("Could not store the laser settings", e);
      // Nothing will tell of this write: once no other is on its way, show what the store holds.
      const at = unechoed.current.indexOf(text);
      if (at >= 0) unechoed.current.splice(at, 1);
      if (unechoed.current.length > 0) return;
      configStore.getItem(LASER_KEY).then(
        (stored) => {
          if (unechoed.current.length === 0) show(parseLaserSettings(stored));
        },
        () => {},
      );
    });
  };
  return [value, change, value ? null : readError, () => setAttempt((n) => n + 1)];
}

const percent = (v: number) => Math.round(v * 100);

export function CanvasSettingsPage() {
  const styles = useLensStyles();
  const { t } = useTranslation();
  const [scribble, setScribble] = useFlag("canvas.scribbleEraseEnabled", false);
  const [wheel, setWheel] = useFlag("canvas.wheelBrushSizeEnabled", false);
  const [cursor, setCursor] = useFlag("canvas.cursorVisible", false);
  const [stored, setLaser, readError, retryRead] = useEditedLaser();
  const laser = stored ?? DEFAULT_LASER;
  const { delay, size, opacity } = LASER_LIMITS;
  return (
    <div className={styles.page} data-testid="canvas-settings">
      <SwitchSection title={t("canvas.scribbleErase.title")} tip={t("canvas.scribbleErase.info")} checked={scribble} onChange={setScribble} />
      <SwitchSection title={t("canvas.wheelBrushSize.title")} tip={t("canvas.wheelBrushSize.info")} checked={wheel} onChange={setWheel} />
      <SwitchSection title={t("canvas.cursorVisible.title")} tip={t("canvas.cursorVisible.info")} checked={cursor} onChange={setCursor} />
      <Section title={t("canvas.laserSettings")} testId="laser-settings">
        {readError !== null && (
          <p role="alert" data-testid="laser-read-error" style={{ color: "#d13438", margin: "0 0 8px" }}>
            {t("canvas.laserReadFailed", { reason: readError })}{" "}
            <Button size="small" data-testid="laser-read-retry" onClick={retryRead}>
              {t("canvas.laserRetry")}
            </Button>
          </p>
        )}
        <h3 className={styles.subtitle}>{t("canvas.laserDelay")}</h3>
        <SliderRow
          label={t("canvas.laserDelay")}
          min={delay.min}
          max={delay.max}
          step={delay.step}
          value={laser.delay}
          disabled={!stored}
          low={t("canvas.milliseconds", { count: delay.min })}
          high={t("canvas.milliseconds", { count: delay.max })}
          tooltip={t("canvas.milliseconds", { count: laser.delay })}
          onChange={(v) => setLaser({ delay: v })}
        />
        <h3 className={styles.subtitle}>{t("canvas.laserSize")}</h3>
        <SliderRow
          label={t("canvas.laserSize")}
          min={size.min}
          max={size.max}
          step={size.step}
          value={laser.size}
          disabled={!stored}
          low={`${size.min}px`}
          high={`${size.max}px`}
          tooltip={`${laser.size}px`}
          onChange={(v) => setLaser({ size: v })}
        />
        <h3 className={styles.subtitle}>{t("canvas.laserOpacity")}</h3>
        <SliderRow
          label={t("canvas.laserOpacity")}
          min={percent(opacity.min)}
          max={percent(opacity.max)}
          step={percent(opacity.step)}
          value={percent(laser.opacity)}
          disabled={!stored}
          low={`${percent(opacity.min)}%`}
          high={`${percent(opacity.max)}%`}
          tooltip={`${percent(laser.opacity)}%`}
          onChange={(v) => setLaser({ opacity: v / 100 })}
        />
      </Section>
    </div>
  );
}

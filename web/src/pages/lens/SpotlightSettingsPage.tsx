import { useAtomValue } from "jotai";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell/ipc";
import { useCommandedField } from "./commanded";
import { HotkeyAndShape, Section, SliderRow, SwitchSection, useLensStyles } from "./parts";
import { spotlightRecord } from "./records";

/**
 * The spotlight's settings: each control reaches the running spotlight first, then the record. The
 * sliders start from the stored values, so they wait for the record.
 */
export function SpotlightSettingsPage() {
  const styles = useLensStyles();
  const { t } = useTranslation();
  const record = useAtomValue(spotlightRecord.value);
  const loaded = useAtomValue(spotlightRecord.loaded);
  const size = useCommandedField(spotlightRecord.value, "size", (size) => invoke("set_spotlight_size", { size }));
  const opacity = useCommandedField(spotlightRecord.value, "opacity", (opacity) => invoke("set_spotlight_opacity", { opacity }));
  const shape = useCommandedField(spotlightRecord.value, "shape", (shape) => invoke("set_spotlight_shape", { shape }));
  const middle = useCommandedField(spotlightRecord.value, "middleButtonInvoke", (enabled) => invoke("set_spotlight_middle_button_invoke", { enabled }));
  const wheel = useCommandedField(spotlightRecord.value, "wheelShortcuts", (enabled) => invoke("set_spotlight_wheel_shortcuts", { enabled }));

  // The stored switches are asserted on the native side once the record has arrived, and again
  // whenever they change: the defaults shown before must not switch the hook.
  const middleButtonInvoke = record.middleButtonInvoke !== false;
  const wheelShortcuts = record.wheelShortcuts !== false;
  useEffect(() => {
    if (!loaded) return;
    invoke("set_spotlight_middle_button_invoke", { enabled: middleButtonInvoke }).catch((e) => console.warn("Could not set the middle button:", e));
  }, [loaded, middleButtonInvoke]);
  useEffect(() => {
    if (!loaded) return;
    invoke("set_spotlight_wheel_shortcuts", { enabled: wheelShortcuts }).catch((e) => console.warn("Could not set the wheel shortcuts:", e));
  }, [loaded, wheelShortcuts]);

  const shownSize = size.shown ?? record.size;
  const shownOpacity = opacity.shown ?? record.opacity;
  return (
    <div className={styles.page} data-testid="spotlight-settings">
      <Section title={t("spotlight.areaSize")}>
        <SliderRow label={t("spotlight.areaSize")} min={100} max={800} value={shownSize} low="100px" high="800px" tooltip={`${shownSize}px`} disabled={!loaded} onChange={size.change} />
      </Section>
      <Section title={t("spotlight.maskOpacity")}>
        <SliderRow label={t("spotlight.maskOpacity")} min={10} max={100} value={shownOpacity} low="10%" high="100%" tooltip={`${shownOpacity}`} disabled={!loaded} onChange={opacity.change} />
      </Section>
      <HotkeyAndShape group="spotlight" hotkey="hotkey_tool_spotlight" shape={record.shape} onShape={shape.change} />
      <SwitchSection title={t("spotlight.middleButtonDoubleClick")} checked={middle.shown ?? middleButtonInvoke} onChange={middle.change} />
      <SwitchSection title={t("spotlight.wheelShortcuts")} tip={t("spotlight.wheelShortcutsTip")} checked={wheel.shown ?? wheelShortcuts} onChange={wheel.change} />
    </div>
  );
}

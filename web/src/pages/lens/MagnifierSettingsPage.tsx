import { useAtom, useAtomValue } from "jotai";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../shell/ipc";
import { useCommandedField } from "./commanded";
import { HotkeyAndShape, Section, SliderRow, SwitchSection, useLensStyles } from "./parts";
import { magnifierRecord } from "./records";

/**
 * The magnifier's settings: it reads its record when it opens, so most controls only write it. They
 * write the whole record, so they wait for the stored one: a change made on the defaults shown
 * before would put them over the members the user did not touch.
 */
export function MagnifierSettingsPage() {
  const styles = useLensStyles();
  const { t } = useTranslation();
  const [record, setRecord] = useAtom(magnifierRecord.value);
  const loaded = useAtomValue(magnifierRecord.loaded);
  const shape = useCommandedField(magnifierRecord.value, "shape", (shape) => invoke("set_magnifier_shape", { shape }));
  const wheel = useCommandedField(magnifierRecord.value, "wheelShortcuts", (enabled) => invoke("set_magnifier_wheel_shortcuts", { enabled }));

  const wheelShortcuts = record.wheelShortcuts !== false;
  useEffect(() => {
    if (!loaded) return;
    invoke("set_magnifier_wheel_shortcuts", { enabled: wheelShortcuts }).catch((e) => console.warn("Could not set the wheel shortcuts:", e));
  }, [loaded, wheelShortcuts]);

  return (
    <div className={styles.page} data-testid="magnifier-settings">
      <Section title={t("magnifier.areaSize")}>
        <SliderRow label={t("magnifier.areaSize")} min={100} max={800} value={record.size} low="100px" high="800px" tooltip={`${record.size}px`} disabled={!loaded} onChange={(size) => setRecord({ ...record, size })} />
      </Section>
      <Section title={t("magnifier.zoomLevel")}>
        <SliderRow label={t("magnifier.zoomLevel")} min={1.25} max={4} step={0.25} value={record.scale} low="1.25" high="4" tooltip={`${record.scale}`} disabled={!loaded} onChange={(scale) => setRecord({ ...record, scale })} />
      </Section>
      <HotkeyAndShape group="magnifier" hotkey="hotkey_tool_magnifier" shape={record.shape} hint={t("magnifier.exitHint")} onShape={shape.change} />
      <SwitchSection title={t("magnifier.wheelShortcuts")} tip={t("magnifier.wheelShortcutsTip")} checked={wheel.shown ?? wheelShortcuts} onChange={wheel.change} />
      <SwitchSection title={t("magnifier.showMouseSkin")} checked={record.showMouseSkin === true} disabled={!loaded} onChange={(showMouseSkin) => setRecord({ ...record, showMouseSkin })} />
    </div>
  );
}

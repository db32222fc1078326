import { makeStyles, Radio, RadioGroup, Slider, Switch, Tooltip } from "@fluentui/react-components";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { HotkeyInput } from "../hotkey";
import { lensShapes, type LensShape } from "./records";

export const useLensStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "48px", padding: "24px 32px 48px" },
  section: { display: "flex", flexDirection: "column", gap: "24px" },
  title: { margin: 0, fontSize: "20px", fontWeight: 700, lineHeight: "28px" },
  subtitle: { margin: 0, fontSize: "18px", fontWeight: 500, lineHeight: "24px" },
  tip: { fontSize: "14px", lineHeight: "20px", color: "#B0B0B0" },
  row: { display: "flex", alignItems: "center", gap: "12px" },
  slider: { width: "65%" },
  bound: { fontSize: "14px", color: "#585858", whiteSpace: "nowrap" },
  block: { display: "flex", flexDirection: "column", gap: "24px", maxWidth: "14rem" },
  radios: { display: "flex", flexWrap: "nowrap", whiteSpace: "nowrap" },
});

export function Section({ title, tip, children, testId }: { title: string; tip?: string; children: ReactNode; testId?: string }) {
  const styles = useLensStyles();
  return (
    <section className={styles.section} data-testid={testId}>
      <h2 className={styles.title}>{title}</h2>
      {tip && <span className={styles.tip}>{tip}</span>}
      {children}
    </section>
  );
}

export function SliderRow(props: {
  label: string;
  min: number;
  max: number;
  step?: number;
  value: number;
  low: string;
  high: string;
  tooltip: string;
  disabled?: boolean;
  onChange: (value: number) => void;
}) {
  const styles = useLensStyles();
  return (
    <div className={styles.row}>
      <span className={styles.bound}>{props.low}</span>
      <Tooltip content={props.tooltip} relationship="description" positioning="above">
        <Slider
          className={styles.slider}
          aria-label={props.label}
          min={props.min}
          max={props.max}
          // Only a coarse step shows its marks on the rail; pixel sizes move freely.
          step={props.step}
          value={Math.min(props.max, Math.max(props.min, props.value))}
          disabled={props.disabled}
          onChange={(_, d) => props.onChange(d.value)}
        />
      </Tooltip>
      <span className={styles.bound}>{props.high}</span>
    </div>
  );
}

/** The hotkey title and editor, the magnifier's exit hint, and the shape radios. */
export function HotkeyAndShape(props: { group: "spotlight" | "magnifier"; hotkey: string; shape: LensShape; hint?: string; onShape: (shape: LensShape) => void }) {
  const styles = useLensStyles();
  const { t } = useTranslation();
  return (
    <div className={styles.block}>
      <h2 className={styles.title}>{t("settings.hotkey.title")}</h2>
      <HotkeyInput name={props.hotkey} />
      {props.hint && <span className={styles.tip}>{props.hint}</span>}
      <h3 className={styles.subtitle} id={`${props.group}-shape-title`}>
        {t(`${props.group}.shape.title`)}
      </h3>
      <RadioGroup
        className={styles.radios}
        layout="horizontal"
        aria-labelledby={`${props.group}-shape-title`}
        value={props.shape}
        onChange={(_, d) => props.onShape(d.value as LensShape)}
      >
        {lensShapes.map((s) => (
          <Radio key={s} value={s} label={t(`${props.group}.shape.${s}`)} />
        ))}
      </RadioGroup>
    </div>
  );
}

export function SwitchSection({ title, tip, checked, disabled, onChange }: { title: string; tip?: string; checked: boolean; disabled?: boolean; onChange: (checked: boolean) => void }) {
  return (
    <Section title={title} tip={tip}>
      <Switch aria-label={title} checked={checked} disabled={disabled} onChange={(_, d) => onChange(d.checked)} />
    </Section>
  );
}

import { Button, InfoButton, makeStyles, Radio, RadioGroup, Switch } from "@fluentui/react-components";
import { ArrowRight16Regular, HatGraduation24Regular } from "@fluentui/react-icons";
import { useAtom, useSetAtom } from "jotai";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { languages } from "../../i18n/languages";
import { invoke } from "../../shell/ipc";
import { configStore } from "../../shell/store";
import { i18nAtom } from "../../state/atoms";
import { tutorialOpenAtom } from "../../state/tutorial";

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "48px" },
  section: { display: "flex", flexDirection: "column", gap: "12px" },
  title: { fontSize: "20px", fontWeight: 700, color: "#222222", lineHeight: "28px", margin: 0 },
  titleRow: { display: "flex", alignItems: "center", gap: "4px" },
  switch: { "& .fui-Switch__indicator": { marginLeft: 0, marginTop: "12px" } },
  radios: { display: "flex", flexWrap: "wrap" },
  card: {
    display: "grid",
    gridTemplateColumns: "auto 1fr auto",
    alignItems: "center",
    gap: "16px",
    padding: "18px 20px",
    background: "#FCF8F4",
    border: "1px solid #F0E5DC",
    borderRadius: "12px",
    "@media (max-width: 640px)": {
      gap: "12px",
      padding: "16px",
      gridTemplateColumns: "auto 1fr",
    },
  },
  tile: {
    width: "44px",
    height: "44px",
    borderRadius: "12px",
    background: "#F7E8DC",
    color: "#A57551",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
  },
  description: { fontSize: "14px", color: "#77706B", lineHeight: 1.7, margin: 0 },
  open: {
    minHeight: "36px",
    padding: "0 16px",
    border: "1px solid #E7BE9E",
    borderRadius: "8px",
    background: "#E3AF86",
    color: "#503A2A",
    fontWeight: 600,
    ":hover": { background: "#DDA276", color: "#503A2A", border: "1px solid #E7BE9E" },
    ":hover:active": { background: "#D2976D", color: "#503A2A", border: "1px solid #E7BE9E" },
    "@media (max-width: 640px)": { gridColumn: "2", justifySelf: "start" },
  },
});

/** Start at log-on: the switch always ends showing what the autostart plug-in reports, never a guess. */
function AutoStartSwitch() {
  const [enabled, setEnabled] = useState(false);
  const mounted = useRef(true);

  const reread = useCallback(async () => {
    try {
      const answer = await invoke("plugin:autostart|is_enabled");
      if (mounted.current) setEnabled(answer === true);
    } catch (e) {
      console.warn("Could not read the start-at-log-on state:", e);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void reread();
    return () => {
      mounted.current = false;
    };
  }, [reread]);

  const toggle = async () => {
    try {
      await invoke(enabled ? "plugin:autostart|disable" : "plugin:autostart|enable");
    } catch (e) {
      // The switch stays as it was shown.
      console.warn("Could not change start at log-on:", e);
      return;
    }
    await reread();
  };

  return <Switch checked={enabled} onChange={() => void toggle()} data-testid="autostart-switch" />;
}

export function GeneralPage() {
  const styles = useStyles();
  const { t } = useTranslation();
  const [language, setLanguage] = useAtom(i18nAtom);
  const setTutorialOpen = useSetAtom(tutorialOpenAtom);

  const choose = async (code: string) => {
    // Every open page follows the shared atom at once; the native texts follow config.json.
    setLanguage(code);
    try {
      await configStore.setItem("lang", code);
    } catch (e) {
      console.error("Could not store the language:", e);
      return;
    }
    try {
      await invoke("update_tray_menu");
    } catch (e) {
      console.warn("Could not relabel the tray menu:", e);
    }
  };

  return (
    <div className={styles.page}>
      <section className={styles.section}>
        <h2 className={styles.title}>{t("settings.basic.autoStart")}</h2>
        <div className={styles.switch}>
          <AutoStartSwitch />
        </div>
      </section>
      <section className={styles.section}>
        <div className={styles.titleRow}>
          <h2 className={styles.title} id="language-title">
            {t("settings.basic.language.title")}
          </h2>
          <InfoButton info={t("settings.basic.language.info")} size="large" aria-label={t("common.information")} />
        </div>
        <RadioGroup
          layout="horizontal"
          className={styles.radios}
          value={language}
          onChange={(_, data) => void choose(data.value)}
          aria-labelledby="language-title"
        >
          {languages.map((code) => (
            <Radio key={code} value={code} label={t(`settings.basic.language.${code}`)} />
          ))}
        </RadioGroup>
      </section>
      <section className={styles.section}>
        <h2 className={styles.title}>{t("settings.basic.onboarding.title", "新手引导")}</h2>
        <div className={styles.card}>
          <div className={styles.tile}>
            <HatGraduation24Regular />
          </div>
          <p className={styles.description}>{t("settings.basic.onboarding.description", "七步了解鼠标换肤、屏幕画笔等常用功能。")}</p>
          <Button className={styles.open} icon={<ArrowRight16Regular />} iconPosition="after" onClick={() => setTutorialOpen(true)}>
            {t("settings.basic.onboarding.open", "重新查看")}
          </Button>
        </div>
      </section>
    </div>
  );
}

import { Button, Slider, Switch, Tab, TabList } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { buildHosts } from "../shell/build-hosts";
import { emit, insideDesktopShell, invoke, listen } from "../shell/ipc";
import {
  powerpointAutoAnnotateAtom,
  powerpointAutoSaveInkAtom,
  powerpointAutoScreenshotAtom,
  powerpointSupportAtom,
  powerpointSupportWpsAtom,
} from "../state/atoms";
import { powerpointErrorText } from "./errors";
import {
  ANCHORS,
  ArrowIcon,
  DEFAULT_APPEARANCE,
  effectiveAppearance,
  isVertical,
  OFFSET_RANGE,
  OPACITY_RANGE,
  SCALE_RANGE,
  useNavigationPreferences,
  type Anchor,
  type NavigationAppearance,
  type NavigationPreferences,
} from "./navigation";
import { INK_NOTICE_EVENT, INK_NOTICE_REQUEST, inkNoticeText, type InkNotice } from "./ink/unsaved-notice";
import "./settings.css";
import { percent, PREVIEW_AREA, previewBar, switchChange, type PresentationSwitches, type SwitchName } from "./settings-logic";
import { usePowerPointState } from "./state";

type TabValue = "global" | Anchor;

function useSwitches(): [PresentationSwitches, (name: SwitchName, on: boolean) => void] {
  const [support, setSupport] = useAtom(powerpointSupportAtom);
  const [supportWps, setSupportWps] = useAtom(powerpointSupportWpsAtom);
  const [autoAnnotate, setAutoAnnotate] = useAtom(powerpointAutoAnnotateAtom);
  const [autoSaveInk, setAutoSaveInk] = useAtom(powerpointAutoSaveInkAtom);
  const [autoScreenshot, setAutoScreenshot] = useAtom(powerpointAutoScreenshotAtom);
  const setters: Record<keyof PresentationSwitches, (v: boolean) => void> = {
    support: setSupport,
    supportWps: setSupportWps,
    autoAnnotate: setAutoAnnotate,
    autoSaveInk: setAutoSaveInk,
    autoScreenshot: setAutoScreenshot,
  };
  const values = { support: support !== false, supportWps: supportWps !== false, autoAnnotate: autoAnnotate === true, autoSaveInk: autoSaveInk === true, autoScreenshot: autoScreenshot === true };
  const set = (name: SwitchName, on: boolean) => {
    for (const [key, value] of Object.entries(switchChange(name, on))) setters[key as keyof PresentationSwitches](value as boolean);
  };
  return [values, set];
}

/** The build's tutorial address; empty while it is read and when the build names none. */
function useTutorialAddress(): string {
  const [address, setAddress] = useState("");
  useEffect(() => {
    let live = true;
    void buildHosts().then(({ tutorial }) => live && setAddress(tutorial));
    return () => {
      live = false;
    };
  }, []);
  return address;
}

export function PresentationSettingsPage() {
  const { t } = useTranslation();
  const [switches, setSwitch] = useSwitches();
  const tutorial = useTutorialAddress();
  const openTutorial = () => invoke("plugin:shell|open", { path: tutorial }).catch((e) => console.warn("PPT tutorial video could not be opened", e));
  const openFolder = () => invoke("powerpoint_open_screenshot_folder").catch((e) => console.warn("PPT screenshot folder could not be opened", e));

  const row = (name: SwitchName, checked: boolean) => (
    <Switch data-testid={`ppt-switch-${name}`} label={t(`powerpoint.${name}`)} checked={checked} onChange={(_, d) => setSwitch(name, d.checked)} />
  );

  return (
    <div className="ppt-navigation-settings">
      <h2 className="ppt-settings-heading">
        <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden="true">
          <rect x="3" y="4" width="18" height="12" rx="2" />
          <path d="M12 16v4M8 20h8" />
        </svg>
        {t("powerpoint.interactionSettings")}
        {!tutorial ? null : insideDesktopShell() ? (
          <button type="button" className="ppt-demo-link" onClick={() => void openTutorial()}>
            {t("powerpoint.demo")}
          </button>
        ) : (
          <a href={tutorial} target="_blank" rel="noreferrer">
            {t("powerpoint.demo")}
          </a>
        )}
      </h2>
      {row("autoEntry", switches.support)}
      {switches.support ? (
        <>
          {row("supportWps", switches.supportWps)}
          {row("autoAnnotate", switches.autoAnnotate)}
          {row("autoSaveInk", switches.autoSaveInk)}
          {row("autoScreenshot", switches.autoScreenshot)}
          <p className="ppt-setting-hint">{t("powerpoint.entrySettingsHint")}</p>
          <p className="ppt-setting-hint">{t("powerpoint.wpsSettingsHint")}</p>
          <p className="ppt-setting-hint">{t("powerpoint.autoSaveInkHint")}</p>
          <p className="ppt-setting-hint">{t("powerpoint.screenshotHint")}</p>
          <Button className="ppt-open-screenshots" style={{ alignSelf: "flex-start" }} onClick={() => void openFolder()}>
            {t("powerpoint.openScreenshots")}
          </Button>
          <div className="ppt-settings-sections">
            <AppearanceSection />
            <SessionSection />
          </div>
        </>
      ) : (
        <p className="ppt-setting-hint">{t("powerpoint.introduction")}</p>
      )}
    </div>
  );
}

function useMeasuredArea(ref: React.RefObject<HTMLElement | null>) {
  const [area, setArea] = useState<{ width: number; height: number }>(PREVIEW_AREA);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) setArea({ width: r.width, height: r.height });
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return area;
}

function PreviewBarView({ prefs, anchor, area, selected, onSelect }: { prefs: NavigationPreferences; anchor: Anchor; area: { width: number; height: number }; selected: boolean; onSelect: () => void }) {
  const { t } = useTranslation();
  const bar = previewBar(prefs, anchor, area);
  const look = effectiveAppearance(prefs, anchor);
  const vertical = isVertical(anchor);
  const classes = ["ppt-preview-bar"];
  if (vertical && bar.enabled) classes.push("ppt-vertical");
  if (bar.enabled && look.blackBackground) classes.push("ppt-dark");
  if (!bar.enabled) classes.push("disabled");
  if (selected) classes.push("selected");
  const name = t(`powerpoint.positions.${anchor}`);
  return (
    <button
      type="button"
      className={classes.join(" ")}
      data-testid={`ppt-preview-${anchor}`}
      aria-label={t("powerpoint.previewPosition", { position: name })}
      aria-pressed={selected}
      onClick={onSelect}
      style={{ left: bar.left, top: bar.top, width: bar.width, height: bar.height, transform: `scale(${bar.factor})`, opacity: bar.opacity }}
    >
      {bar.enabled ? (
        <>
          <ArrowIcon direction={vertical ? "up" : "left"} size={24} />
          {look.showPageNumber && (
            <span>
              <strong>3</strong> <span className="ppt-total">/ 12</span>
            </span>
          )}
          <ArrowIcon direction={vertical ? "down" : "right"} size={24} />
        </>
      ) : (
        `＋ ${name}`
      )}
    </button>
  );
}

function SliderRow({ label, value, range, text, disabled, onChange, testId }: { label: string; value: number; range: { min: number; max: number; step: number }; text: string; disabled: boolean; onChange: (v: number) => void; testId: string }) {
  return (
    <div className="ppt-setting-row">
      <span>{label}</span>
      <Slider data-testid={testId} aria-label={label} min={range.min} max={range.max} step={range.step} value={value} disabled={disabled} onChange={(_, d) => onChange(d.value)} />
      <span data-testid={`${testId}-value`}>{text}</span>
    </div>
  );
}

function AppearanceSection() {
  const { t } = useTranslation();
  const [prefs, update] = useNavigationPreferences();
  const [tab, setTab] = useState<TabValue>("global");
  const previewRef = useRef<HTMLDivElement>(null);
  const area = useMeasuredArea(previewRef);

  const position = tab === "global" ? undefined : prefs.positions[tab];
  const followsGlobal = position?.useGlobal === true;
  const shown: NavigationAppearance = tab === "global" ? prefs.global : effectiveAppearance(prefs, tab);

  const setAppearance = (patch: Partial<NavigationAppearance>) =>
    update((p) =>
      tab === "global" ? { ...p, global: { ...p.global, ...patch } } : { ...p, positions: { ...p.positions, [tab]: { ...p.positions[tab], ...patch } } },
    );
  const setPosition = (patch: Partial<NavigationPreferences["positions"][Anchor]>) =>
    update((p) => (tab === "global" ? p : { ...p, positions: { ...p.positions, [tab]: { ...p.positions[tab], ...patch } } }));
  const reset = () =>
    update((p) =>
      tab === "global"
        ? { ...p, global: { ...DEFAULT_APPEARANCE } }
        : { ...p, positions: { ...p.positions, [tab]: { ...p.positions[tab], ...DEFAULT_APPEARANCE, offset: 0 } } },
    );

  return (
    <section className="ppt-appearance">
      <h3 style={{ margin: "0 0 4px", fontSize: 15 }}>{t("powerpoint.navigationAppearance")}</h3>
      <p className="ppt-setting-hint">{t("powerpoint.previewHint")}</p>
      <div ref={previewRef} className="ppt-screen-preview" aria-label={t("powerpoint.preview")} role="group" data-testid="ppt-screen-preview">
        <div className="ppt-preview-slide" aria-hidden="true">
          <small>{t("powerpoint.previewSlide")}</small>
          <strong>{t("powerpoint.previewTitle")}</strong>
          <i />
          <i />
          <span className="ppt-preview-page">3 / 12</span>
        </div>
        {ANCHORS.map((a) => (
          <PreviewBarView key={a} prefs={prefs} anchor={a} area={area} selected={tab === a} onSelect={() => setTab(a)} />
        ))}
      </div>
      <TabList selectedValue={tab} onTabSelect={(_, d) => setTab(d.value as TabValue)} style={{ margin: "8px 0" }}>
        <Tab value="global">{t("powerpoint.globalDefaults")}</Tab>
        {ANCHORS.map((a) => (
          <Tab key={a} value={a}>
            {t(`powerpoint.positions.${a}`)}
          </Tab>
        ))}
      </TabList>
      <div className="ppt-appearance-fields">
        {position && (
          <>
            <Switch data-testid="ppt-field-enabled" label={t("powerpoint.positionEnabled")} checked={position.enabled} onChange={(_, d) => setPosition({ enabled: d.checked })} />
            <Switch data-testid="ppt-field-useGlobal" label={t("powerpoint.useGlobal")} checked={position.useGlobal} onChange={(_, d) => setPosition({ useGlobal: d.checked })} />
            <p className="ppt-setting-hint">{t("powerpoint.useGlobalHint")}</p>
          </>
        )}
        <SliderRow testId="ppt-field-scale" label={t("powerpoint.size")} value={shown.scale} range={SCALE_RANGE} text={percent(shown.scale)} disabled={followsGlobal} onChange={(scale) => setAppearance({ scale })} />
        <SliderRow testId="ppt-field-opacity" label={t("powerpoint.opacity")} value={shown.opacity} range={OPACITY_RANGE} text={percent(shown.opacity)} disabled={followsGlobal} onChange={(opacity) => setAppearance({ opacity })} />
        <Switch data-testid="ppt-field-showPageNumber" label={t("powerpoint.showPageNumber")} checked={shown.showPageNumber} disabled={followsGlobal} onChange={(_, d) => setAppearance({ showPageNumber: d.checked })} />
        {tab === "global" && (
          <>
            <Switch data-testid="ppt-field-excludeFromCapture" label={t("powerpoint.navigationCaptureHidden")} checked={prefs.excludeFromCapture} onChange={(_, d) => update((p) => ({ ...p, excludeFromCapture: d.checked }))} />
            <p className="ppt-setting-hint">{t("powerpoint.navigationCaptureHiddenHint")}</p>
          </>
        )}
        <Switch data-testid="ppt-field-blackBackground" label={t("powerpoint.blackBackground")} checked={shown.blackBackground} disabled={followsGlobal} onChange={(_, d) => setAppearance({ blackBackground: d.checked })} />
        {position && (
          <SliderRow testId="ppt-field-offset" label={t("powerpoint.offset")} value={position.offset} range={OFFSET_RANGE} text={String(position.offset)} disabled={false} onChange={(offset) => setPosition({ offset })} />
        )}
        <p className="ppt-setting-hint">{t("powerpoint.appearanceApplyHint")}</p>
        <Button size="small" className="ppt-settings-reset" disabled={followsGlobal} onClick={reset}>
          {t("powerpoint.resetAppearance")}
        </Button>
      </div>
    </section>
  );
}

/**
 * The canvas's last word on slide ink it could not store. The canvas answers the request after a
 * round trip through its own page, by which time this page's subscription is in place.
 */
function useInkNotice(): InkNotice | null {
  const [notice, setNotice] = useState<InkNotice | null>(null);
  useEffect(() => {
    const stop = listen<InkNotice>(INK_NOTICE_EVENT, ({ payload }) => setNotice(payload));
    emit(INK_NOTICE_REQUEST).catch((e) => console.warn("PPT ink notice not asked for", e));
    return stop;
  }, []);
  return notice;
}

function SessionSection() {
  const { t, i18n } = useTranslation();
  const inkNotice = useInkNotice();
  const state = usePowerPointState();
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const connected = state?.connected === true;
  const sessionId = state?.sessionId;

  // A shown error belongs to the session it happened in.
  useEffect(() => setError(null), [sessionId, connected]);

  const run = async (work: () => Promise<unknown>) => {
    if (running) return;
    setRunning(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      console.error("PowerPoint exit failed", e);
      setError(powerpointErrorText(t, e));
    } finally {
      setRunning(false);
    }
  };

  const status = connected && state ? `${state.presentationName} · ${t("powerpoint.page", { current: state.slideIndex, total: state.slideCount })}` : t("powerpoint.waiting");
  const disabled = !connected || running;
  return (
    <section className="ppt-session-settings">
      <p className="ppt-setting-hint">{t("powerpoint.clearToolbarHint")}</p>
      <p data-testid="ppt-session-status" style={{ margin: 0 }}>
        {status}
      </p>
      {inkNotice && (
        <p data-testid="ppt-ink-notice" className={inkNotice.kind === "unsaved" ? "ppt-session-error" : "ppt-setting-hint"} role={inkNotice.kind === "unsaved" ? "alert" : "status"} style={{ margin: 0 }}>
          {inkNoticeText(t, inkNotice, i18n.language).body}
        </p>
      )}
      <div className="ppt-session-actions">
        <div>
          <Button disabled={disabled} onClick={() => void run(() => invoke("powerpoint_disconnect"))}>
            {t("powerpoint.exitAnnotation")}
          </Button>
          <span className="ppt-setting-hint">{t("powerpoint.continueShow")}</span>
        </div>
        <div>
          <Button disabled={disabled} onClick={() => void run(() => invoke("powerpoint_end_show", { sessionId: sessionId ?? "" }))}>
            {t("powerpoint.endShow")}
          </Button>
          <span className="ppt-setting-hint">{t("powerpoint.endShowHint")}</span>
        </div>
      </div>
      {error !== null && (
        <p className="ppt-session-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

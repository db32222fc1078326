import { Dialog, DialogSurface } from "@fluentui/react-components";
import { useAtom, useAtomValue, useSetAtom } from "jotai";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { BUILTIN_SKINS } from "../../shell/builtin-skins";
import { invoke, listen } from "../../shell/ipc";
import { applySkinDefinition, setSkinSize, setSystemCursorVisible } from "../../shell/skin-store";
import { Store } from "../../shell/store";
import { canvasCursorVisibleAtom, cursorAtom, cursorHideSystemAtom, cursorVisibleAtom, skinSizeAtom } from "../../state/atoms";
import { ONBOARDING_DISMISSED_KEY, tutorialOpenAtom, tutorialStatusReadAtom } from "../../state/tutorial";
import { GeometryIcon } from "../../whiteboard-kit/geometry-icons";
import { startWindowDrag } from "../settings/drag";
import { Logo } from "../settings/icons";
import { QuickAddBookmarkForm } from "../bookmarks/QuickAddBookmarkForm";
import { TrialDrawingArea, type TrialDrawingAreaHandle } from "./TrialDrawingArea";
import {
  BACKGROUNDS,
  BEGIN_ERROR,
  createActionGuard,
  ESCAPE_ERROR,
  EXPANDS_TOOLBAR,
  illustrationUrl,
  initialBackground,
  keyCaps,
  LAST_STEP,
  PICKER_SHAPES,
  SESSION_ENDED,
  SESSION_NOT_READY,
  shortcutHeading,
  shortcutText,
  SHORTCUT_FAILED,
  SHORTCUT_LOADING,
  shownError,
  STEPS,
  TOOLS,
  TUTORIAL_SKIN_LABELS,
  type BackgroundId,
} from "./tutorial-logic";
import { useTrial } from "./use-trial";

const CONFIG = "config.json";
const ACCENT = "#ff6429";
const TUTORIAL_SKINS = BUILTIN_SKINS.slice(0, TUTORIAL_SKIN_LABELS.length);
const SWATCHES: Record<BackgroundId, string> = {
  solid_white: "#ffffff",
  solid_dark_green: "#1f3d2b",
  pattern_tianzige_4x8: "#ffffff",
  pattern_cartesian_single: "#ffffff",
};

/** The stored key is written with saving held back, then saved once, so it lands whole. */
async function openConfig(): Promise<Store> {
  return Store.load(CONFIG, { autoSave: false });
}

function readStoredBackground(): unknown {
  try {
    const raw = localStorage.getItem("whiteboard.background");
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}

/**
 * The tutorial dialog of the settings window. It reads the stored dismissal once when the window
 * mounts it (opening itself unless dismissed) and runs one tutorial session per opening.
 */
export function TutorialDialog() {
  const [open, setOpen] = useAtom(tutorialOpenAtom);
  const setStatusRead = useSetAtom(tutorialStatusReadAtom);

  useEffect(() => {
    let live = true;
    void (async () => {
      let dismissed = false;
      try {
        dismissed = (await (await openConfig()).get(ONBOARDING_DISMISSED_KEY)) === true;
      } catch (e) {
        console.error("读取新手引导状态失败", e);
      }
      if (!live) return;
      if (!dismissed) setOpen(true);
      setStatusRead(true);
    })();
    return () => {
      live = false;
    };
  }, [setOpen, setStatusRead]);

  const dismiss = useCallback(async () => {
    setOpen(false);
    try {
      const store = await openConfig();
      await store.set(ONBOARDING_DISMISSED_KEY, true);
      await store.save();
    } catch (e) {
      console.error("保存新手引导状态失败", e);
    }
  }, [setOpen]);

  if (!open) return null;
  return <OpenTutorial onDismiss={() => void dismiss()} />;
}

const hint = (text: string) => (
  <p style={{ margin: "12px 0 0", color: "#86909c", fontSize: 13 }}>
    按 <kbd style={{ border: "1px solid #c9cdd4", borderRadius: 4, padding: "0 6px", background: "#f7f8fa" }}>Esc</kbd> {text}
  </p>
);

function choiceStyle(selected: boolean): React.CSSProperties {
  return {
    border: `2px solid ${selected ? ACCENT : "#e5e6eb"}`,
    background: selected ? "#fff3ee" : "#ffffff",
    borderRadius: 10,
    padding: "10px 12px",
    cursor: "pointer",
    fontSize: 14,
    display: "flex",
    alignItems: "center",
    gap: 8,
    position: "relative",
  };
}

const primaryButton: React.CSSProperties = { background: ACCENT, color: "#fff", border: "none", borderRadius: 8, padding: "8px 20px", fontSize: 14, cursor: "pointer" };
const plainButton: React.CSSProperties = { background: "#f2f3f5", color: "#1d2129", border: "none", borderRadius: 8, padding: "8px 20px", fontSize: 14, cursor: "pointer" };

/** One opening of the dialog: one session, state that starts afresh, focus kept inside. */
function OpenTutorial({ onDismiss }: { onDismiss: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const geometryButton = useRef<HTMLButtonElement>(null);
  const drawing = useRef<TrialDrawingAreaHandle>(null);
  const alive = useRef(true);
  const pending = useRef<Promise<number | null> | null>(null);
  const escaping = useRef(false);
  // The stop an Escape sent, until it has answered: a start sent meanwhile would reach the native
  // side first (the stop runs on its main thread, the start elsewhere), find its tool's try-out
  // still running and change nothing, and the stop would then close the tool it meant to restart.
  const stopping = useRef<Promise<unknown> | null>(null);

  const [step, setStep] = useState(0);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [bookmarkOpen, setBookmarkOpen] = useState(false);
  const [bookmarkSaved, setBookmarkSaved] = useState(false);
  const [background, setBackground] = useState<BackgroundId>(() => initialBackground(readStoredBackground()));
  const [previewedSkin] = useState<string | null>(null);
  const [shortcut, setShortcut] = useState(SHORTCUT_LOADING);

  const [chosenSkin, setChosenSkin] = useAtom(cursorAtom);
  const skinSize = useAtomValue(skinSizeAtom);
  const hideSystem = useAtomValue(cursorHideSystemAtom);
  const setCursorVisible = useSetAtom(cursorVisibleAtom);
  const setCanvasCursorVisible = useSetAtom(canvasCursorVisibleAtom);
  const { trial } = useTrial();

  // The session: begun on opening, ended once its id is known when the opening ends.
  useEffect(() => {
    alive.current = true;
    const opener = document.activeElement as HTMLElement | null;
    const begun = invoke("onboarding_begin").then(
      (id) => id,
      (e) => {
        console.error("启动引导体验失败", e);
        if (alive.current) setError(BEGIN_ERROR);
        return null;
      },
    );
    pending.current = begun;
    box.current?.focus();
    return () => {
      alive.current = false;
      pending.current = null;
      void begun.then((id) => {
        if (id !== null) invoke("onboarding_end", { sessionId: id }).catch((e) => console.error("结束引导体验失败", e));
      });
      opener?.focus?.();
    };
  }, []);

  useEffect(() => {
    let stop: (() => void) | undefined;
    try {
      stop = listen("onboarding-spotlight-closed", () => box.current?.focus());
    } catch (e) {
      console.error("监听聚光灯退出失败", e);
    }
    return () => stop?.();
  }, []);

  // A try-out of another tool takes the picker away.
  useEffect(() => {
    if (trial && trial.tool !== "geo" && trial.tool !== "geometry") setPickerOpen(false);
  }, [trial]);

  // The screen-zoom shortcut: read while its step shows, and again whenever the window comes back.
  useEffect(() => {
    if (step !== 5) return;
    let live = true;
    const read = () =>
      invoke("hotkey_get", { name: "hotkey_screenshot" }).then(
        (h) => live && setShortcut(shortcutText(h?.value)),
        (e) => {
          console.error("读取屏幕放大快捷键失败", e);
          if (live) setShortcut(SHORTCUT_FAILED);
        },
      );
    void read();
    window.addEventListener("focus", read);
    return () => {
      live = false;
      window.removeEventListener("focus", read);
    };
  }, [step]);

  const sessionId = async (): Promise<number> => {
    const waiting = pending.current;
    if (!waiting) throw SESSION_NOT_READY;
    const id = await waiting;
    if (pending.current !== waiting || !alive.current) throw SESSION_ENDED;
    if (id === null) throw SESSION_NOT_READY;
    return id;
  };

  const guard = useRef(
    createActionGuard({
      onBusy: (b) => alive.current && setBusy(b),
      onStart: () => alive.current && setError(""),
      onError: (e) => {
        console.error("新手引导操作失败", e);
        if (alive.current) setError(shownError(e));
      },
    }),
  ).current;

  const goTo = (next: number) =>
    void guard(async () => {
      const id = await sessionId();
      await invoke("onboarding_page", { sessionId: id, page: next });
      if (!alive.current) return;
      setPickerOpen(false);
      setStep(next);
    });

  const startTool = (tool: string, extra: { geo?: string; background?: string } = {}) =>
    void guard(async () => {
      const id = await sessionId();
      await stopping.current?.catch(() => undefined);
      await invoke("onboarding_start_tool", { sessionId: id, tool, ...extra });
      if (EXPANDS_TOOLBAR.has(tool)) await invoke("set_toolbar_expanded", { expanded: true });
    });

  const chooseSkin = (index: number) =>
    void guard(async () => {
      const skin = TUTORIAL_SKINS[index]!;
      const id = await sessionId();
      await setSkinSize(skinSize);
      await applySkinDefinition(skin, true);
      await setSystemCursorVisible(!hideSystem);
      await invoke("onboarding_clear_skin_preview", { sessionId: id });
      setCursorVisible(!hideSystem);
      setChosenSkin(skin.id);
      setCanvasCursorVisible(false);
    });

  const closePicker = () => {
    setPickerOpen(false);
    geometryButton.current?.focus();
  };

  const onEscape = async () => {
    if (escaping.current) return;
    escaping.current = true;
    try {
      const stop = invoke("onboarding_stop_tool");
      stopping.current = stop;
      const stopped = await stop;
      if (stopped === true || !alive.current) return;
      if (step === 1 && pickerOpen) closePicker();
      else onDismiss();
    } catch (e) {
      console.error("处理新手引导退出键失败", e);
      if (alive.current) setError(ESCAPE_ERROR);
    } finally {
      escaping.current = false;
      stopping.current = null;
    }
  };

  const onKeyDown = (e: globalThis.KeyboardEvent) => {
    if (bookmarkOpen || e.defaultPrevented) return;
    if (e.key === "Escape") {
      e.preventDefault();
      if (!e.repeat) void onEscape();
      return;
    }
    if (e.key !== "Tab" || !box.current) return;
    const stops = Array.from(box.current.querySelectorAll<HTMLElement>("button:not([disabled]), [data-tutorial-surface]"));
    if (stops.length === 0) return;
    e.preventDefault();
    const at = stops.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : at < 0 || at === stops.length - 1 ? 0 : at + 1;
    stops[next]!.focus();
  };

  // Keys are taken at the window: a pressed button that turns busy drops the focus to the page body.
  const keys = useRef(onKeyDown);
  keys.current = onKeyDown;
  useEffect(() => {
    const take = (e: globalThis.KeyboardEvent) => keys.current(e);
    window.addEventListener("keydown", take);
    return () => window.removeEventListener("keydown", take);
  }, []);

  const info = STEPS[step]!;
  const marked = previewedSkin ?? chosenSkin;
  const runningTool = trial?.tool ?? null;

  let content: ReactNode = null;
  if (step === 0) {
    content = (
      <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: 12 }}>
        {TUTORIAL_SKINS.map((skin, i) => (
          <button key={skin.id} type="button" disabled={busy} style={choiceStyle(marked === skin.id)} aria-pressed={marked === skin.id} onClick={() => chooseSkin(i)}>
            <img src={skin.thumbnail} alt="" width={48} height={48} />
            <span>{TUTORIAL_SKIN_LABELS[i]}</span>
            {marked === skin.id && (
              <span aria-hidden style={{ position: "absolute", right: 8, top: 6, color: ACCENT }}>
                ✓
              </span>
            )}
          </button>
        ))}
      </div>
    );
  } else if (step === 1) {
    content = (
      <>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(2, 1fr)", gap: 12 }}>
          {TOOLS.map(({ tool, label }) => {
            const running = tool === "geometry" ? runningTool === "geo" || runningTool === "geometry" : runningTool === tool;
            return (
              <button
                key={tool}
                ref={tool === "geometry" ? geometryButton : undefined}
                type="button"
                disabled={busy}
                style={choiceStyle(running)}
                aria-pressed={running}
                aria-expanded={tool === "geometry" ? pickerOpen : undefined}
                onClick={() => (tool === "geometry" ? setPickerOpen((o) => !o) : startTool(tool))}
              >
                {label}
              </button>
            );
          })}
        </div>
        {pickerOpen && (
          <div role="group" aria-label="几何图形" data-testid="geometry-picker" style={{ marginTop: 12, border: "1px solid #e5e6eb", borderRadius: 10, padding: 12 }}>
            <div style={{ display: "flex", justifyContent: "flex-end" }}>
              <button type="button" aria-label="退出几何图形选择" style={plainButton} onClick={closePicker}>
                退出 <span aria-hidden>×</span>
              </button>
            </div>
            <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: 8, marginTop: 8 }}>
              {PICKER_SHAPES.map((s) => {
                const running = (runningTool === "geo" || runningTool === "geometry") && trial?.geo === s.geo;
                return (
                  <button key={s.geo} type="button" disabled={busy} style={choiceStyle(running)} aria-pressed={running} onClick={() => startTool(s.tool, { geo: s.geo })}>
                    <ShapeIcon geo={s.geo} />
                    {s.label}
                  </button>
                );
              })}
            </div>
          </div>
        )}
        {hint("退出画笔")}
      </>
    );
  } else if (step === 2) {
    content = (
      <>
        <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center", marginBottom: 8 }}>
          <span>试画区</span>
          <button type="button" style={plainButton} onClick={() => drawing.current?.clear()}>
            清空
          </button>
        </div>
        <div data-tutorial-surface="" tabIndex={-1} style={{ outline: "none" }} onFocus={(e) => e.currentTarget.querySelector("svg")?.focus()}>
          <TrialDrawingArea ref={drawing} />
        </div>
        <p style={{ color: "#86909c", fontSize: 13 }}>画完后自动识别，无需手动修整。</p>
        <button type="button" style={primaryButton} onClick={() => drawing.current?.start()}>
          启动画笔
        </button>
        {hint("退出画笔")}
      </>
    );
  } else if (step === 3) {
    content = (
      <>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(4, 1fr)", gap: 12 }}>
          {BACKGROUNDS.map((b) => (
            <button key={b.id} type="button" disabled={busy} style={{ ...choiceStyle(background === b.id), flexDirection: "column" }} aria-pressed={background === b.id} onClick={() => setBackground(b.id)}>
              <Swatch id={b.id} />
              {b.label}
            </button>
          ))}
        </div>
        <button type="button" disabled={busy} style={{ ...primaryButton, marginTop: 16 }} onClick={() => startTool("whiteboard", { background })}>
          启动白板
        </button>
      </>
    );
  } else if (step === 4) {
    content = (
      <>
        {[
          { title: "放大镜", text: "跟随鼠标，放大局部细节。", button: "启动放大镜", tool: "magnifier" },
          { title: "聚光灯", text: "压暗周围区域，让视线聚焦。", button: "启动聚光灯", tool: "spotlight" },
        ].map((row) => (
          <div key={row.tool} style={{ display: "flex", alignItems: "center", justifyContent: "space-between", border: "1px solid #e5e6eb", borderRadius: 10, padding: 14, marginBottom: 12 }}>
            <div>
              <strong>{row.title}</strong>
              <div style={{ color: "#86909c", fontSize: 13 }}>{row.text}</div>
            </div>
            <button type="button" disabled={busy} style={primaryButton} onClick={() => startTool(row.tool)}>
              {row.button}
            </button>
          </div>
        ))}
        {hint("退出聚光灯或放大镜")}
      </>
    );
  } else if (step === 5) {
    const caps = keyCaps(shortcut);
    content = (
      <>
        <div style={{ border: "1px solid #e5e6eb", borderRadius: 10, padding: 14, marginBottom: 12 }}>
          {caps.length === 0 ? (
            <p role="status" data-testid="shortcut-status">
              {shortcut}
            </p>
          ) : (
            <>
              <strong>{shortcutHeading(shortcut)}</strong>
              <div aria-label={`屏幕放大快捷键：${shortcut}`} data-testid="shortcut-caps" style={{ display: "flex", gap: 6, alignItems: "center", margin: "8px 0" }}>
                {caps.map((k, i) => (
                  <span key={i} style={{ display: "contents" }}>
                    {i > 0 && <span aria-hidden>+</span>}
                    <kbd data-testid="key-cap" style={{ border: "1px solid #c9cdd4", borderRadius: 6, padding: "2px 10px", background: "#f7f8fa" }}>
                      {k}
                    </kbd>
                  </span>
                ))}
              </div>
              <p>
                按下 {caps.join(" + ")}，立即体验屏幕放大。
              </p>
            </>
          )}
        </div>
        <div style={{ border: "1px solid #e5e6eb", borderRadius: 10, padding: 14 }}>
          <strong>放大后，按鼠标左键使用画笔</strong>
          <div style={{ color: "#86909c", fontSize: 13 }}>直接在放大画面上绘制，标注重点。</div>
        </div>
        {hint("退出屏幕放大")}
      </>
    );
  } else {
    content = (
      <>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(2, 1fr)", gap: 12 }}>
          <div style={{ border: "1px solid #e5e6eb", borderRadius: 10, padding: 14 }}>
            <strong>打开网页</strong>
            <div style={{ color: "#86909c", fontSize: 13 }}>添加网址，快速访问常用网站。</div>
            <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 10 }}>
              <span aria-hidden style={{ width: 24, height: 24, borderRadius: 6, background: "#00a1d6", display: "inline-block" }} />
              视频网站
            </div>
          </div>
          <div style={{ border: "1px solid #e5e6eb", borderRadius: 10, padding: 14 }}>
            <strong>启动本地程序</strong>
            <div style={{ color: "#86909c", fontSize: 13 }}>选择本地程序，快捷启动常用软件。</div>
            <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 10 }}>
              <span aria-hidden style={{ width: 24, height: 24, borderRadius: 6, background: "#e8372c", display: "inline-block" }} />
              WPS Office
            </div>
          </div>
        </div>
        <button type="button" disabled={busy} style={{ ...primaryButton, marginTop: 16 }} onClick={() => setBookmarkOpen(true)}>
          {bookmarkSaved ? "继续添加书签" : "设置快捷书签"}
        </button>
        <p style={{ color: "#86909c", fontSize: 13 }}>{bookmarkSaved ? "书签已添加，单击悬浮球即可使用。" : "设置后，单击悬浮球打开书签入口。"}</p>
        <Dialog
          open={bookmarkOpen}
          onOpenChange={(_, d) => {
            setBookmarkOpen(d.open);
            if (!d.open) setTimeout(() => box.current?.focus(), 0);
          }}
        >
          <DialogSurface aria-label="设置快捷书签">
            <QuickAddBookmarkForm
              onAdded={() => setBookmarkSaved(true)}
              onClose={() => {
                setBookmarkOpen(false);
                setTimeout(() => box.current?.focus(), 0);
              }}
            />
          </DialogSurface>
        </Dialog>
      </>
    );
  }

  const note = step === 0 ? "ⓘ 之后可在「鼠标皮肤」中随时更改。" : step === LAST_STEP ? "更多功能，等你探索" : "";

  return (
    <div data-testid="tutorial-backdrop" style={{ position: "fixed", inset: 1, background: "#f6f4f1", padding: 12, borderRadius: 12, zIndex: 1000000, display: "flex", alignItems: "center", justifyContent: "center", boxSizing: "border-box" }}>
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label="新手引导"
        tabIndex={-1}
        style={{ background: "#ffffff", width: "100%", height: "100%", maxWidth: 1120, maxHeight: 820, borderRadius: 14, display: "flex", flexDirection: "column", overflow: "hidden", outline: "none", boxShadow: "0 8px 32px rgba(0,0,0,0.08)" }}
      >
        <header style={{ display: "flex", alignItems: "center", gap: 16, padding: "14px 20px", borderBottom: "1px solid #f2f3f5" }}>
          <div
            style={{ display: "flex", alignItems: "center", gap: 12, flex: 1, minWidth: 0 }}
            data-testid="tutorial-drag"
            onMouseDown={(e) => {
              if (e.button === 0) startWindowDrag();
            }}
          >
            <span role="img" aria-label="Tamberlo鼠标助手">
              <Logo width={120} height={27} />
            </span>
            <span style={{ fontWeight: 600 }}>新手引导</span>
          </div>
          <div aria-label={`第 ${step + 1} 步，共 7 步`} data-testid="tutorial-progress" style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <span>{step + 1} / 7</span>
            {STEPS.map((_, i) => (
              <span key={i} aria-hidden style={{ width: 8, height: 8, borderRadius: 4, background: i === step ? ACCENT : "#e5e6eb", display: "inline-block" }} />
            ))}
          </div>
          {step < LAST_STEP && (
            <button type="button" style={plainButton} onClick={onDismiss}>
              跳过教程
            </button>
          )}
          <button type="button" aria-label="关闭新手引导" style={{ ...plainButton, padding: "6px 12px" }} onClick={onDismiss}>
            ×
          </button>
        </header>
        <div style={{ display: "flex", flex: 1, minHeight: 0 }}>
          <figure style={{ width: "46%", margin: 0, padding: 24, boxSizing: "border-box", display: "flex", flexDirection: "column", justifyContent: "center", background: "#fafafa" }}>
            <img src={illustrationUrl(info)} alt={`${info.name}功能示意图`} style={{ width: "100%", height: "auto", borderRadius: 12 }} />
            <figcaption style={{ marginTop: 12, textAlign: "center", color: "#4e5969" }}>{info.caption}</figcaption>
          </figure>
          <section style={{ width: "54%", padding: 28, boxSizing: "border-box", overflow: "auto" }}>
            <h2 style={{ margin: "0 0 6px", fontSize: 24 }}>{info.heading}</h2>
            <p style={{ margin: "0 0 18px", color: "#86909c" }}>{info.subtitle}</p>
            {content}
            {error && (
              <p role="alert" style={{ color: "#f53f3f", marginTop: 12 }}>
                {error}
              </p>
            )}
          </section>
        </div>
        <footer style={{ display: "flex", alignItems: "center", justifyContent: "space-between", padding: "14px 20px", borderTop: "1px solid #f2f3f5" }}>
          <div style={{ minWidth: 110 }}>
            {step > 0 && (
              <button type="button" disabled={busy} style={plainButton} onClick={() => goTo(step - 1)}>
                ← 上一步
              </button>
            )}
          </div>
          <span style={{ color: "#86909c", fontSize: 13 }}>{note}</span>
          {step < LAST_STEP ? (
            <button type="button" disabled={busy} style={primaryButton} onClick={() => goTo(step + 1)}>
              下一步 →
            </button>
          ) : (
            <button type="button" style={primaryButton} onClick={onDismiss}>
              开始使用
            </button>
          )}
        </footer>
      </div>
    </div>
  );
}

// The plane shapes' kit icons are not among the page assets: they are drawn here in the solids' style.
const PLANE_ICONS: Record<string, string> = {
  ellipse: "M26 15a11 11 0 1 1-22 0a11 11 0 1 1 22 0",
  triangle: "M15 4L26 25H4z",
  rectangle: "M5 6h20v18H5z",
};

function ShapeIcon({ geo }: { geo: string }) {
  const d = PLANE_ICONS[geo];
  if (!d) return <GeometryIcon geo={geo} />;
  return (
    <svg width={30} height={30} viewBox="0 0 30 30" fill="none" stroke="currentColor" strokeWidth={1.6} strokeLinejoin="round" aria-hidden>
      <path d={d} />
    </svg>
  );
}

/** A small picture of a whiteboard background in its own colours. */
function Swatch({ id }: { id: BackgroundId }) {
  return (
    <svg width={72} height={44} viewBox="0 0 72 44" aria-hidden style={{ borderRadius: 6, border: "1px solid #e5e6eb" }}>
      <rect width={72} height={44} fill={SWATCHES[id]} />
      {id === "pattern_tianzige_4x8" &&
        [0, 1, 2, 3].map((i) => (
          <g key={i} stroke="#e58b8b" strokeWidth={0.8} fill="none">
            <rect x={4 + i * 16} y={6} width={16} height={16} />
            <path d={`M${4 + i * 16} 14h16M${12 + i * 16} 6v16`} strokeDasharray="2 2" />
            <rect x={4 + i * 16} y={22} width={16} height={16} />
          </g>
        ))}
      {id === "pattern_cartesian_single" && (
        <g stroke="#4e5969" strokeWidth={1}>
          <path d="M6 22h60M36 4v36" />
          <path d="M62 19l4 3-4 3M33 8l3-4 3 4" fill="none" />
        </g>
      )}
    </svg>
  );
}

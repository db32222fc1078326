import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Editor } from "tldraw";
import { isBool, useLocal, writeLocal } from "../canvas/local-settings";
import { invoke } from "../shell/ipc";
import { backgroundDataUrl, backgroundStyle, DEFAULT_BACKGROUND, isKnownBackground, isPatternBackground } from "./backgrounds";
import { Board, type RightClickAction } from "./Board";
import { contrastPair, DARK_TEXT } from "./contrast";
import { ResizeHandles } from "./ResizeHandles";
import { browserSaveIo, SaveError, saveBoard } from "./save";
import { TitleBar } from "./TitleBar";
import { useTrial } from "./trial";

// The whiteboard window's page: the title bar and resize edges of the borderless window, the
// background with the 16:9 lock it drives, saving, and the board.

const BACKGROUND_KEY = "whiteboard.background";
const isText = (v: unknown) => typeof v === "string";
const isAction = (v: unknown) => v === "none" || v === "clear" || v === "exit";

// The kit's own background gives way to the board's.
const BOARD_CSS = `.whiteboard-board .tl-container, .whiteboard-board .tl-background { background: transparent !important; }`;

const FAILURE_STYLE = {
  position: "absolute",
  top: 36,
  left: "50%",
  transform: "translateX(-50%)",
  maxWidth: "min(640px, calc(100% - 32px))",
  display: "flex",
  gap: 10,
  alignItems: "center",
  padding: "8px 12px",
  borderRadius: 6,
  background: "#fdecea",
  color: "#611a15",
  border: "1px solid #f5c2bd",
  boxShadow: "0 2px 8px rgba(0,0,0,0.2)",
  fontSize: 13,
  zIndex: 1000,
} as const;

/** What the user reads when a save stopped: which step failed, where, and the reason given. */
function saveFailureText(e: unknown, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (!(e instanceof SaveError)) return e instanceof Error ? e.message : String(e);
  const key = e.stage === "folder" ? "whiteboard.saveFailedFolder" : e.stage === "export" ? "whiteboard.saveFailedExport" : "whiteboard.saveFailedWrite";
  return t(key, { path: e.path, page: e.page, reason: e.reason });
}

export function WhiteboardPage() {
  const { t, i18n } = useTranslation();
  const trial = useTrial();
  const stored = useLocal(BACKGROUND_KEY, DEFAULT_BACKGROUND, isText);
  const theme = useLocal<string>("whiteboard.theme", "light", isText);
  const autoSave = useLocal("whiteboard.autoSave", true, isBool);
  const watermark = useLocal("whiteboardWatermark", true, isBool);
  const rightClick = useLocal<RightClickAction>("whiteboardRightClickAction", "none", isAction);
  const [fullscreen, setFullscreen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const editor = useRef<Editor | null>(null);
  const fullscreenRef = useRef(fullscreen);
  fullscreenRef.current = fullscreen;

  const known = trial !== undefined;
  const trialMode = trial?.tool === "whiteboard";
  const effective = trialMode && trial?.background && isKnownBackground(trial.background) ? trial.background : stored;
  const style = backgroundStyle(effective);
  const pattern = isPatternBackground(effective);
  const pair = contrastPair(style.backgroundColor);

  useEffect(() => {
    invoke("plugin:window|is_fullscreen").then(
      (v) => setFullscreen(v === true),
      () => {},
    );
  }, []);

  // Patterns are drawn at 16:9 and stretched: the window keeps that shape while one shows.
  useEffect(() => {
    if (!known) return;
    invoke("set_whiteboard_aspect_lock", { locked: pattern }).then(
      () => (pattern ? invoke("whiteboard_snap_to_aspect_16_9").catch((e) => console.error("whiteboard_snap_to_aspect_16_9 failed", e)) : undefined),
      (e) => console.error("set_whiteboard_aspect_lock failed", e),
    );
  }, [known, pattern, effective]);

  const onEditor = useCallback((e: Editor | null) => {
    editor.current = e;
  }, []);
  const isFullscreen = useCallback(() => fullscreenRef.current, []);

  const save = () => {
    const ed = editor.current;
    if (!ed || saving) return;
    setSaving(true);
    setSaveFailure(null);
    saveBoard(
      ed,
      {
        prefix: t("whiteboard.filePrefix"),
        client: { w: window.innerWidth, h: window.innerHeight },
        background: { colour: style.backgroundColor, image: backgroundDataUrl(style), size: style.backgroundSize },
        dark: theme === "dark",
        notice: (path) => ({ title: t("whiteboard.saveSuccess"), body: t("whiteboard.saveSuccessDetails", { path }) }),
      },
      browserSaveIo((cmd, args) => invoke(cmd as never, args as never)),
    )
      .catch((e) => {
        console.error("Whiteboard save failed", e);
        setSaveFailure(saveFailureText(e, t));
      })
      .finally(() => setSaving(false));
  };

  if (!known) return null;
  const barLook = pattern ? { background: "#ffffff" } : style;
  return (
    <div data-testid="whiteboard-root" data-background={effective} style={{ ...style, position: "fixed", inset: 0, overflow: "hidden", fontFamily: "system-ui, sans-serif" }}>
      <style>{BOARD_CSS}</style>
      <Board
        key={trialMode ? `trial-${trial!.sessionId}` : "whiteboard"}
        trial={trialMode}
        autoSave={autoSave}
        language={i18n.language}
        dark={theme === "dark"}
        watermark={watermark}
        pair={pair}
        rightClick={rightClick}
        fullscreen={isFullscreen}
        onEditor={onEditor}
      />
      <TitleBar
        look={barLook}
        pair={pattern ? DARK_TEXT : pair}
        trial={trialMode}
        background={effective}
        onBackground={(id) => writeLocal(BACKGROUND_KEY, id)}
        onSave={save}
        saving={saving}
        fullscreen={fullscreen}
        onFullscreen={setFullscreen}
      />
      {saveFailure !== null && (
        <div role="alert" data-testid="whiteboard-save-failed" style={FAILURE_STYLE}>
          <strong>{t("whiteboard.saveFailed")}</strong>
          <span style={{ flex: 1, wordBreak: "break-word" }}>{saveFailure}</span>
          <button type="button" data-testid="whiteboard-save-failed-close" onClick={() => setSaveFailure(null)} style={{ cursor: "pointer" }}>
            {t("whiteboard.dismiss")}
          </button>
        </div>
      )}
      <ResizeHandles />
    </div>
  );
}

import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Editor } from "tldraw";
import { isBool, useLocal, writeLocal } from "../canvas/local-settings";
import { invoke } from "../shell/ipc";
import { backgroundDataUrl, backgroundStyle, DEFAULT_BACKGROUND, isKnownBackground, isPatternBackground } from "./backgrounds";
import { Board, type RightClickAction } from "./Board";
import { contrastPair, DARK_TEXT } from "./contrast";
import { ResizeHandles } from "./ResizeHandles";
import { browserSaveIo, saveBoard } from "./save";
import { TitleBar } from "./TitleBar";
import { useTrial } from "./trial";

// The whiteboard window's page: the title bar and resize edges of the borderless window, the
// background with the 16:9 lock it drives, saving, and the board.

const BACKGROUND_KEY = "whiteboard.background";
const isText = (v: unknown) => typeof v === "string";
const isAction = (v: unknown) => v === "none" || v === "clear" || v === "exit";

// The kit's own background gives way to the board's.
const BOARD_CSS = `.whiteboard-board .tl-container, .whiteboard-board .tl-background { background: transparent !important; }`;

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
    saveBoard(
      ed,
      {
        prefix: t("whiteboard.filePrefix"),
        client: { w: window.innerWidth, h: window.innerHeight },
        background: { colour: style.backgroundColor, image: backgroundDataUrl(style) },
        dark: theme === "dark",
        notice: (path) => ({ title: t("whiteboard.saveSuccess"), body: t("whiteboard.saveSuccessDetails", { path }) }),
      },
      browserSaveIo((cmd, args) => invoke(cmd as never, args as never)),
    )
      .catch((e) => console.error("Whiteboard save failed", e))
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
      <ResizeHandles />
    </div>
  );
}

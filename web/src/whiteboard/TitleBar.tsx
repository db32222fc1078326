import { DismissRegular, FullScreenMaximizeRegular, FullScreenMinimizeRegular, ImageRegular, PinOffRegular, PinRegular, SaveRegular, SubtractRegular } from "@fluentui/react-icons";
import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { pressStartsDrag, startWindowDrag } from "../pages/settings/drag";
import { invoke } from "../shell/ipc";
import { BackgroundPicker } from "./BackgroundPicker";
import type { ContrastPair } from "./contrast";

export const TITLE_BAR_HEIGHT = 28;

function BarButton({ label, onClick, pair, children, testId }: { label: string; onClick: () => void; pair: ContrastPair; children: ReactNode; testId?: string }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-testid={testId}
      onClick={onClick}
      style={{ width: 28, height: 24, border: "none", borderRadius: 4, background: "transparent", color: pair.foreground, cursor: "pointer", display: "inline-flex", alignItems: "center", justifyContent: "center", fontSize: 16, padding: 0 }}
    >
      {children}
    </button>
  );
}

type Props = {
  /** The bar's own look: the background's style and pair on a solid board, plain white on a pattern. */
  look: CSSProperties;
  pair: ContrastPair;
  trial: boolean;
  background: string;
  onBackground: (id: string) => void;
  onSave: () => void;
  saving: boolean;
  fullscreen: boolean;
  onFullscreen: (next: boolean) => void;
};

/** The borderless window's bar: moves the window, and holds save, the picker and the window buttons. */
export function TitleBar({ look, pair, trial, background, onBackground, onSave, saving, fullscreen, onFullscreen }: Props) {
  const { t } = useTranslation();
  const [pinned, setPinned] = useState(true);
  const [picker, setPicker] = useState(false);
  useEffect(() => {
    if (trial) setPicker(false);
  }, [trial]);

  const togglePin = () => {
    const next = !pinned;
    invoke("plugin:window|set_always_on_top", { value: next }).then(() => setPinned(next), (e) => console.error("set_always_on_top failed", e));
  };
  const toggleFullscreen = () => {
    const next = !fullscreen;
    invoke("set_whiteboard_fullscreen", { fullscreen: next }).then(() => onFullscreen(next), (e) => console.error("set_whiteboard_fullscreen failed", e));
  };

  return (
    <div
      data-testid="whiteboard-title-bar"
      data-window-drag-region
      onPointerDown={(e) => {
        if (e.button === 0 && pressStartsDrag(e.target as Element)) startWindowDrag();
      }}
      style={{ ...look, position: "absolute", top: 0, left: 0, right: 0, height: TITLE_BAR_HEIGHT, zIndex: 400, display: "flex", alignItems: "center", justifyContent: "space-between", padding: "0 4px", boxSizing: "border-box", userSelect: "none", color: pair.foreground }}
    >
      <div data-window-drag-region style={{ display: "flex", alignItems: "center", gap: 2, flex: 1, height: "100%" }}>
        {!trial && (
          <BarButton testId="whiteboard-save" label={t("whiteboard.save")} onClick={() => !saving && onSave()} pair={pair}>
            <SaveRegular />
          </BarButton>
        )}
      </div>
      <div data-window-drag-region style={{ display: "flex", alignItems: "center", gap: 2, height: "100%", position: "relative" }}>
        {!trial && (
          <BarButton testId="whiteboard-background" label={t("whiteboard.changeBackground")} onClick={() => setPicker((v) => !v)} pair={pair}>
            <ImageRegular />
          </BarButton>
        )}
        {picker && !trial && (
          <BackgroundPicker
            selected={background}
            onChoose={(id, close) => {
              onBackground(id);
              if (close) setPicker(false);
            }}
            onDismiss={() => setPicker(false)}
          />
        )}
        <BarButton label={t("common.minimize")} onClick={() => void invoke("plugin:window|minimize").catch(() => {})} pair={pair}>
          <SubtractRegular />
        </BarButton>
        <BarButton testId="whiteboard-pin" label={pinned ? t("countdown.cancelPinned") : t("countdown.pinWindow")} onClick={togglePin} pair={pair}>
          {pinned ? <PinOffRegular /> : <PinRegular />}
        </BarButton>
        <BarButton testId="whiteboard-fullscreen" label={fullscreen ? t("whiteboard.exitFullscreen") : t("whiteboard.fullscreen")} onClick={toggleFullscreen} pair={pair}>
          {fullscreen ? <FullScreenMinimizeRegular /> : <FullScreenMaximizeRegular />}
        </BarButton>
        <BarButton testId="whiteboard-close" label={t("common.close")} onClick={() => void invoke("close_whiteboard_window").catch((e) => console.error("close_whiteboard_window failed", e))} pair={pair}>
          <DismissRegular />
        </BarButton>
      </div>
    </div>
  );
}

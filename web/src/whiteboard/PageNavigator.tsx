import { AddRegular, ChevronLeftRegular, ChevronRightRegular } from "@fluentui/react-icons";
import { useTranslation } from "react-i18next";
import type { ContrastPair } from "./contrast";
import type { NavigatorState } from "./navigator";

/** Bottom right: previous, "n / count", next or add. */
export function PageNavigator({ state, pair, onPrevious, onNext }: { state: NavigatorState; pair: ContrastPair; onPrevious: () => void; onNext: () => void }) {
  const { t } = useTranslation();
  const button = { border: "none", background: "transparent", color: pair.foreground, cursor: "pointer", display: "inline-flex", alignItems: "center", gap: 2, fontSize: 13, padding: "2px 6px" } as const;
  const nextLabel = state.adds ? t("whiteboard.addPage") : t("whiteboard.nextPage");
  return (
    <div data-testid="page-navigator" style={{ position: "absolute", right: 16, bottom: 16, zIndex: 300, display: "flex", alignItems: "center", gap: 4, color: pair.foreground, userSelect: "none" }}>
      <button type="button" aria-label={t("whiteboard.previousPage")} title={t("whiteboard.previousPage")} disabled={!state.canPrevious} onClick={onPrevious} style={{ ...button, opacity: state.canPrevious ? 1 : 0.4 }}>
        <ChevronLeftRegular />
      </button>
      <span data-testid="page-number" style={{ fontSize: 13, color: pair.muted, fontVariantNumeric: "tabular-nums" }}>
        {state.number} / {state.count}
      </span>
      <button type="button" data-testid="page-next" aria-label={nextLabel} title={nextLabel} disabled={!state.canNext} onClick={onNext} style={{ ...button, opacity: state.canNext ? 1 : 0.4 }}>
        {state.adds ? <AddRegular /> : <ChevronRightRegular />}
        <span>{nextLabel}</span>
      </button>
    </div>
  );
}

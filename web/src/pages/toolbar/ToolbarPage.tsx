import { ContextMenuView } from "./ContextMenuView";
import { HoverGuideView } from "./HoverGuideView";
import { MainView } from "./MainView";

/** The toolbar route serves three windows; `view` says which one this is. */
export function ToolbarPage({ view }: { view?: string }) {
  if (view === "hover-guide") return <HoverGuideView />;
  if (view === "context-menu") return <ContextMenuView />;
  return <MainView />;
}

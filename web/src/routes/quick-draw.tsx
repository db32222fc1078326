import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.hotkey.hotkeys.quickDraw" />;
}

export const Route = createFileRoute("/quick-draw")({ component: Page });

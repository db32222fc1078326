import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.hotkey.title" />;
}

export const Route = createFileRoute("/settings/hotkey")({ component: Page });

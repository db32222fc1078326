import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.whiteboard" />;
}

export const Route = createFileRoute("/whiteboard")({ component: Page });

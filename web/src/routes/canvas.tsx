import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.canvas" />;
}

export const Route = createFileRoute("/canvas")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.countdown" />;
}

export const Route = createFileRoute("/countdown-floating")({ component: Page });

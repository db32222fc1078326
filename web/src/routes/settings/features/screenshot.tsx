import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.screenshot" />;
}

export const Route = createFileRoute("/settings/features/screenshot")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.magnifier" />;
}

export const Route = createFileRoute("/settings/features/magnifier")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.powerpoint" />;
}

export const Route = createFileRoute("/settings/features/powerpoint")({ component: Page });

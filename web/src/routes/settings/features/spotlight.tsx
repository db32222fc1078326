import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.features.spotlight" />;
}

export const Route = createFileRoute("/settings/features/spotlight")({ component: Page });

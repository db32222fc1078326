import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.skin" />;
}

export const Route = createFileRoute("/settings/mouseskin")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.about.title" />;
}

export const Route = createFileRoute("/settings/about")({ component: Page });

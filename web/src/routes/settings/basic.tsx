import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.basic.title" />;
}

export const Route = createFileRoute("/settings/basic")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  return <NotBuilt title="更新 · Update" />;
}

export const Route = createFileRoute("/update")({ component: Page });

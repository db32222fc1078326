import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  const { view } = Route.useSearch();
  return <NotBuilt titleKey="settings.hotkey.groups.toolbar">{view ? <p data-testid="view">view={view}</p> : null}</NotBuilt>;
}

export const Route = createFileRoute("/toolbar")({
  validateSearch: (search: Record<string, unknown>): { view?: string } =>
    typeof search.view === "string" ? { view: search.view } : {},
  component: Page,
});

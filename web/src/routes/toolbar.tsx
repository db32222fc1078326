import { createFileRoute } from "@tanstack/react-router";
import { ToolbarPage } from "../pages/toolbar/ToolbarPage";

function Page() {
  const { view } = Route.useSearch();
  return <ToolbarPage view={view} />;
}

export const Route = createFileRoute("/toolbar")({
  validateSearch: (search: Record<string, unknown>): { view?: string } =>
    typeof search.view === "string" ? { view: search.view } : {},
  component: Page,
});

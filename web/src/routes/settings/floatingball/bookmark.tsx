import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt title="书签 · Bookmarks" />;
}

export const Route = createFileRoute("/settings/floatingball/bookmark")({ component: Page });

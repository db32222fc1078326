import { createFileRoute } from "@tanstack/react-router";

// The cursor window's page shows nothing: the overlay program draws the skin.
function Empty() {
  return <div />;
}

export const Route = createFileRoute("/cursor")({ component: Empty });

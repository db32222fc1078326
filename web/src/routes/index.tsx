import { createFileRoute } from "@tanstack/react-router";

// No window opens the root; a window made without a page of its own shows nothing here.
export const Route = createFileRoute("/")({ component: () => null });

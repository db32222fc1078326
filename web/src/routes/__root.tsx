import { createRootRoute, Outlet } from "@tanstack/react-router";

function NotFound() {
  return <p>Not found</p>;
}

export const Route = createRootRoute({ component: Outlet, notFoundComponent: NotFound });

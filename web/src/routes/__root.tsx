import { createRootRoute, Outlet } from "@tanstack/react-router";
import { useEffect } from "react";
import { reportInstallationOnce } from "../shell/install-report";

function NotFound() {
  return <p>Not found</p>;
}

function Root() {
  // Every page load reports the installation once.
  useEffect(() => reportInstallationOnce(), []);
  return <Outlet />;
}

export const Route = createRootRoute({ component: Root, notFoundComponent: NotFound });

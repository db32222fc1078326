import { createFileRoute, Outlet } from "@tanstack/react-router";
import { NotBuilt } from "../../pages/NotBuilt";

function FeaturesTabs() {
  return (
    <NotBuilt titleKey="settings.features.title">
      <Outlet />
    </NotBuilt>
  );
}

export const Route = createFileRoute("/settings/features")({ component: FeaturesTabs });

import { createFileRoute, Outlet } from "@tanstack/react-router";
import { NotBuilt } from "../../pages/NotBuilt";

function FloatingBallTabs() {
  return (
    <NotBuilt title="悬浮球设置 · Floating ball">
      <Outlet />
    </NotBuilt>
  );
}

export const Route = createFileRoute("/settings/floatingball")({ component: FloatingBallTabs });

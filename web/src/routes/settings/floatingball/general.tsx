import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt title="悬浮球通用设置 · Floating ball: general" />;
}

export const Route = createFileRoute("/settings/floatingball/general")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../../../pages/NotBuilt";

function Page() {
  return <NotBuilt title="画笔工具排序 · Brush tool order" />;
}

export const Route = createFileRoute("/settings/floatingball/brush-tool")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { ToolOrderTab } from "../../../pages/floatingball/ToolOrderTab";

export const Route = createFileRoute("/settings/floatingball/brush-tool")({ component: ToolOrderTab });

import { createFileRoute } from "@tanstack/react-router";
import { CanvasSettingsPage } from "../../../pages/canvas-settings";

export const Route = createFileRoute("/settings/features/canvas")({ component: CanvasSettingsPage });

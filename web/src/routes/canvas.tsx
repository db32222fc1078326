import { createFileRoute } from "@tanstack/react-router";
import { CanvasPage } from "../canvas/CanvasPage";

export const Route = createFileRoute("/canvas")({ component: CanvasPage });

import { createFileRoute } from "@tanstack/react-router";
import { ControlsPage } from "../powerpoint/ControlsPage";

export const Route = createFileRoute("/powerpoint")({ component: ControlsPage });

import { createFileRoute } from "@tanstack/react-router";
import { WhiteboardSettingsPanel } from "../../../whiteboard/SettingsPanel";

export const Route = createFileRoute("/settings/features/whiteboard")({ component: WhiteboardSettingsPanel });

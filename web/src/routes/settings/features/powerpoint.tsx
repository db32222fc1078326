import { createFileRoute } from "@tanstack/react-router";
import { PresentationSettingsPage } from "../../../powerpoint/SettingsPage";

export const Route = createFileRoute("/settings/features/powerpoint")({ component: PresentationSettingsPage });

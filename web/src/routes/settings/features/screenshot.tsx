import { createFileRoute } from "@tanstack/react-router";
import { ScreenZoomSettingsPage } from "../../../pages/screenzoom";

export const Route = createFileRoute("/settings/features/screenshot")({ component: ScreenZoomSettingsPage });

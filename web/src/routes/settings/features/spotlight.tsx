import { createFileRoute } from "@tanstack/react-router";
import { SpotlightSettingsPage } from "../../../pages/lens";

export const Route = createFileRoute("/settings/features/spotlight")({ component: SpotlightSettingsPage });

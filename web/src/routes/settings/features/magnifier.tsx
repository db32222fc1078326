import { createFileRoute } from "@tanstack/react-router";
import { MagnifierSettingsPage } from "../../../pages/lens";

export const Route = createFileRoute("/settings/features/magnifier")({ component: MagnifierSettingsPage });

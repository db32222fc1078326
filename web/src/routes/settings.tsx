import { createFileRoute } from "@tanstack/react-router";
import { SettingsShell } from "../pages/settings/SettingsShell";

export const Route = createFileRoute("/settings")({ component: SettingsShell });

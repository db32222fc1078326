import { createFileRoute } from "@tanstack/react-router";
import { HotkeySettingsPage } from "../../pages/hotkey/HotkeySettingsPage";

export const Route = createFileRoute("/settings/hotkey")({ component: HotkeySettingsPage });

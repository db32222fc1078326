import { createFileRoute } from "@tanstack/react-router";
import { HotkeyConflictPage } from "../pages/settings/HotkeyConflictPage";

export const Route = createFileRoute("/hotkey_conflict")({ component: HotkeyConflictPage });

import { createFileRoute } from "@tanstack/react-router";
import { CountdownSettingsPanel } from "../../../countdown/SettingsPanel";

export const Route = createFileRoute("/settings/features/countdown")({ component: CountdownSettingsPanel });

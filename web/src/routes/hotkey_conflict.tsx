import { createFileRoute } from "@tanstack/react-router";
import { NotBuilt } from "../pages/NotBuilt";

function Page() {
  return <NotBuilt titleKey="settings.hotkey.conflictDetected" />;
}

export const Route = createFileRoute("/hotkey_conflict")({ component: Page });

import { createFileRoute } from "@tanstack/react-router";
import { GeneralTab } from "../../../pages/floatingball/GeneralTab";

export const Route = createFileRoute("/settings/floatingball/general")({ component: GeneralTab });

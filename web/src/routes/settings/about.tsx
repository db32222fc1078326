import { createFileRoute } from "@tanstack/react-router";
import { AboutPage } from "../../pages/settings/AboutPage";

export const Route = createFileRoute("/settings/about")({ component: AboutPage });

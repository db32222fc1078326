import { createFileRoute } from "@tanstack/react-router";
import { FloatingBallSection } from "../../pages/settings/SectionTabs";

export const Route = createFileRoute("/settings/floatingball")({ component: FloatingBallSection });

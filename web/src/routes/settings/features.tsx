import { createFileRoute } from "@tanstack/react-router";
import { FeaturesSection } from "../../pages/settings/SectionTabs";

export const Route = createFileRoute("/settings/features")({ component: FeaturesSection });

import { createFileRoute } from "@tanstack/react-router";
import { FloatingPage } from "../countdown/FloatingPage";

export const Route = createFileRoute("/countdown-floating")({ component: FloatingPage });

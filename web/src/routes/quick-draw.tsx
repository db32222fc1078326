import { createFileRoute } from "@tanstack/react-router";
import { QuickDrawPage } from "../pages/quick-draw/QuickDrawPage";

export const Route = createFileRoute("/quick-draw")({ component: QuickDrawPage });

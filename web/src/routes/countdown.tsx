import { createFileRoute } from "@tanstack/react-router";
import { CountdownPage } from "../countdown/CountdownPage";

export const Route = createFileRoute("/countdown")({ component: CountdownPage });

import { createFileRoute } from "@tanstack/react-router";
import { MouseSkinPage } from "../../pages/mouseskin/MouseSkinPage";

export const Route = createFileRoute("/settings/mouseskin")({ component: MouseSkinPage });

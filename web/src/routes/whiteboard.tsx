import { createFileRoute } from "@tanstack/react-router";
import { WhiteboardPage } from "../whiteboard/WhiteboardPage";

export const Route = createFileRoute("/whiteboard")({ component: WhiteboardPage });

import { createFileRoute } from "@tanstack/react-router";
import { BookmarkSettingsPage } from "../../../pages/bookmarks/BookmarkSettingsPage";

export const Route = createFileRoute("/settings/floatingball/bookmark")({ component: BookmarkSettingsPage });

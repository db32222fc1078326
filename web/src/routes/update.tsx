import { createFileRoute } from "@tanstack/react-router";
import { UpdatePage } from "../pages/update/UpdatePage";

function Page() {
  return <UpdatePage />;
}

export const Route = createFileRoute("/update")({ component: Page });

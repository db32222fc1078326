import { createFileRoute, redirect } from "@tanstack/react-router";

export const Route = createFileRoute("/settings/floatingball/")({
  beforeLoad: () => {
    throw redirect({ to: "/settings/floatingball/general", replace: true });
  },
});

import { createFileRoute } from "@tanstack/react-router";

function Hello() {
  return <p>Hello</p>;
}

export const Route = createFileRoute("/")({ component: Hello });

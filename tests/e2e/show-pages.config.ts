import base from "./playwright.config";

// scripts/run --pages and --shot: tests/e2e/show-pages.ts in one worker, on the program and the
// display that scripts/run started. Run from web/ (for its node_modules).
export default {
  ...base,
  testMatch: "show-pages.ts",
  timeout: 0,
  workers: 1,
  reporter: [["line"]],
  projects: [{ name: "pages" }],
  outputDir: "../../build/run/show-pages",
};

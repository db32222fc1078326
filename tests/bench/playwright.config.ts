import { defineConfig } from "@playwright/test";
import base from "../e2e/playwright.config";

// The development host's benchmark: the same program and browser as the end-to-end specs.
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "*.bench.ts",
  timeout: 600_000,
  // One at a time, with none of the specs' projects.
  workers: 1,
  projects: [{ name: "bench" }],
  outputDir: "../../build/bench/artifacts",
  reporter: [["list"]],
});

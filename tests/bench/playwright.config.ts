import { defineConfig } from "@playwright/test";
import base from "../e2e/playwright.config";

// The development host's benchmark: the same program and browser as the end-to-end specs.
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "*.bench.ts",
  timeout: 600_000,
  outputDir: "../../build/bench/artifacts",
  reporter: [["list"]],
});

import { defineConfig } from "@playwright/test";

// End to end against tamberlo-desktop.exe under Wine, through its development host. Run from web/
// (for its node_modules): npx playwright test -c ../tests/e2e/playwright.config.ts
export default defineConfig({
  testDir: ".",
  testMatch: "*.spec.ts",
  timeout: 180_000,
  // Some cases time the program on a machine that other work shares: one retry before a failure counts.
  retries: 1,
  workers: 1,
  outputDir: "../../build/e2e/artifacts",
  reporter: [["list"], ["json", { outputFile: "../../build/e2e/playwright.json" }]],
  use: {
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});

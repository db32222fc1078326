import { defineConfig } from "@playwright/test";

// Debian's Chromium, never a downloaded browser. The flags keep it off the network.
export default defineConfig({
  testDir: "e2e",
  timeout: 30_000,
  retries: 0,
  outputDir: "test-results/artifacts",
  workers: 2,
  reporter: [["list"], ["json", { outputFile: "test-results/playwright.json" }]],
  use: {
    baseURL: "http://127.0.0.1:4173",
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
  webServer: [
    {
      command: "npx vite preview --host 127.0.0.1 --port 4173 --strictPort",
      url: "http://127.0.0.1:4173",
      reuseExistingServer: false,
      timeout: 30_000,
    },
    // The drawing harness, a test-only page, is built on its own (never into dist).
    {
      command: "npx vite build --mode harness --logLevel warn && npx vite preview --mode harness --host 127.0.0.1 --port 4174 --strictPort",
      url: "http://127.0.0.1:4174/src/harness/index.html",
      reuseExistingServer: false,
      timeout: 180_000,
    },
  ],
});

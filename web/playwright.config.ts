import { availableParallelism } from "node:os";
import { defineConfig } from "@playwright/test";

// Debian's Chromium, never a downloaded browser. The flags keep it off the network.
// PW_PORT moves the two preview servers (PW_PORT and PW_PORT + 1) so two trees can test at once.
const port = Number(process.env.PW_PORT ?? 4173);
const harnessPort = port + 1;

// Half the cores by default (each worker has a browser of its own); PW_WORKERS sets it.
const workers = Number(process.env.PW_WORKERS ?? Math.max(1, Math.floor(availableParallelism() / 2)));

export default defineConfig({
  testDir: "e2e",
  // Benchmarks (*.bench.ts) print figures and are run by hand: playwright.bench.config.ts.
  testMatch: "*.spec.ts",
  // Ceilings, not waits: a case waits for states, and a loaded machine only makes it slower.
  timeout: 60_000,
  expect: { timeout: 15_000 },
  // A case that fails fails: it is mended, never run again until it passes.
  retries: 0,
  outputDir: "test-results/artifacts",
  workers,
  reporter: [["list"], ["json", { outputFile: "test-results/playwright.json" }]],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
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
      command: `npx vite preview --host 127.0.0.1 --port ${port} --strictPort`,
      url: `http://127.0.0.1:${port}`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
    // The drawing harness, a test-only page, is built on its own (never into dist).
    {
      command: `npx vite build --mode harness --logLevel warn && npx vite preview --mode harness --host 127.0.0.1 --port ${harnessPort} --strictPort`,
      url: `http://127.0.0.1:${harnessPort}/src/harness/index.html`,
      reuseExistingServer: false,
      timeout: 180_000,
    },
  ],
});

import { availableParallelism } from "node:os";
import { join, resolve } from "node:path";
import { defineConfig } from "@playwright/test";

// End to end against tamberlo-desktop.exe under Wine, through its development host. Run from web/
// (for its node_modules): npx playwright test -c ../tests/e2e/playwright.config.ts
//
// Each worker drives a program of its own in a Wine prefix and an Xvfb display of its own
// (build/wine-e2e/w<N>, copied from one template prefix), so the spec files run side by side. A
// worker is Wine, the program and a browser: half the cores this process may use (taskset counts)
// is the default, TAMBERLO_E2E_WORKERS sets it, and 1 runs on the shared prefix build/wine. A
// failing case is not run again: a case that fails now and then is mended, not retried.
const root = resolve(__dirname, "../..");
const workers = Number(process.env.TAMBERLO_E2E_WORKERS ?? Math.max(1, Math.floor(availableParallelism() / 2)));

// The config is read again in every worker process: there it points the Wine helpers at that
// worker's own prefix and display before any spec reads them, and gives the worker's programs a
// release and API server port of their own (the test build reads TAMBERLO_TEST_HOST_PORT; its
// built 47613 stays for the Windows test programs, and no worker serves there).
const slot = process.env.TEST_PARALLEL_INDEX;
if (slot !== undefined) {
  process.env.TAMBERLO_TEST_HOST_PORT = String(47620 + Number(slot));
  if (workers > 1) {
    const dir = join(root, "build/wine-e2e", `w${slot}`);
    process.env.TAMBERLO_WINE_DIR = dir;
    process.env.WINEPREFIX = join(dir, "prefix");
    delete process.env.DISPLAY;
  }
}

const chromium = {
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
};

export default defineConfig({
  testDir: ".",
  testMatch: "*.spec.ts",
  timeout: 180_000,
  // A ceiling for each wait for a state; a loaded machine only makes the waits longer.
  expect: { timeout: 20_000 },
  retries: 0,
  workers,
  outputDir: "../../build/e2e/artifacts",
  reporter: [["list"], ["json", { outputFile: "../../build/e2e/playwright.json" }]],
  use: chromium,
});

import base from "./playwright.config";

// Measurements against tamberlo-desktop.exe under Wine that CI does not run (they print figures,
// they check nothing): npx playwright test -c ../tests/e2e/bench.config.ts
// One at a time, so that no other program shares the machine's figures.
export default { ...base, testMatch: "*.bench.ts", retries: 0, workers: 1, projects: [{ name: "bench" }] };

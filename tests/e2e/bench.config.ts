import base from "./playwright.config";

// The timing scripts of the end-to-end folder: run by hand, never by CI (their figures go to
// reports, not assertions). From web/: npx playwright test -c ../tests/e2e/bench.config.ts
export default { ...base, testMatch: "*.bench.ts", retries: 0, reporter: [["list"]] };

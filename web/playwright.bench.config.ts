import base from "./playwright.config";

// The pages' benchmarks: they print figures and are run by hand, never by CI:
// npx playwright test -c playwright.bench.config.ts [FILE]
export default { ...base, testMatch: "*.bench.ts", workers: 1 };

// Counts test results: node count-results.mjs gtest DIR | vitest FILE | playwright FILE
// Prints "passed failed skipped" for the one source it is given (0 0 0 when there is no report).
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [kind, where] = process.argv.slice(2);
let passed = 0, failed = 0, skipped = 0;

function gtest(dir) {
  if (!existsSync(dir)) return;
  for (const name of readdirSync(dir).filter((n) => n.endsWith(".xml"))) {
    const xml = readFileSync(join(dir, name), "utf8");
    for (const chunk of xml.split("<testcase ").slice(1)) {
      const body = chunk.slice(0, chunk.search(/<\/testcase>|<testcase |<\/testsuite>/) >>> 0);
      const head = chunk.slice(0, chunk.indexOf(">"));
      if (/<failure/.test(body)) failed++;
      else if (/result="skipped"|status="notrun"/.test(head) || /<skipped/.test(body)) skipped++;
      else passed++;
    }
  }
}

function vitest(file) {
  if (!existsSync(file)) return;
  const report = JSON.parse(readFileSync(file, "utf8"));
  passed += report.numPassedTests ?? 0;
  failed += report.numFailedTests ?? 0;
  skipped += (report.numPendingTests ?? 0) + (report.numTodoTests ?? 0);
}

function playwright(file) {
  if (!existsSync(file)) return;
  const { stats } = JSON.parse(readFileSync(file, "utf8"));
  passed += (stats.expected ?? 0) + (stats.flaky ?? 0);
  failed += stats.unexpected ?? 0;
  skipped += stats.skipped ?? 0;
}

({ gtest, vitest, playwright })[kind](where);
console.log(`${passed} ${failed} ${skipped}`);

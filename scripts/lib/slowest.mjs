// The slowest test cases of one runner's report, so that the next slow case is seen:
// node slowest.mjs gtest DIR | vitest FILE | playwright FILE [COUNT]
// Prints one line per case, slowest first: seconds and name. Nothing when there is no report.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";

const [kind, where, countText] = process.argv.slice(2);
const count = Number(countText ?? 10);
const cases = [];

function gtest(dir) {
  if (!existsSync(dir)) return;
  for (const name of readdirSync(dir).filter((n) => n.endsWith(".xml"))) {
    const xml = readFileSync(join(dir, name), "utf8");
    for (const head of xml.match(/<testcase [^>]*>/g) ?? []) {
      const attr = (key) => head.match(new RegExp(`\\b${key}="([^"]*)"`))?.[1];
      cases.push([Number(attr("time") ?? 0), `${basename(name, ".xml")}: ${attr("classname")}.${attr("name")}`]);
    }
  }
}

function vitest(file) {
  if (!existsSync(file)) return;
  for (const suite of JSON.parse(readFileSync(file, "utf8")).testResults ?? []) {
    for (const test of suite.assertionResults ?? []) {
      cases.push([(test.duration ?? 0) / 1000, `${basename(suite.name)}: ${test.fullName}`]);
    }
  }
}

function playwright(file) {
  if (!existsSync(file)) return;
  const walk = (suite, file) => {
    for (const spec of suite.specs ?? []) {
      for (const test of spec.tests ?? []) {
        const ms = (test.results ?? []).reduce((sum, r) => sum + (r.duration ?? 0), 0);
        cases.push([ms / 1000, `${spec.file ?? file}: ${spec.title}`]);
      }
    }
    for (const inner of suite.suites ?? []) walk(inner, suite.file ?? file);
  };
  for (const suite of JSON.parse(readFileSync(file, "utf8")).suites ?? []) walk(suite, suite.file);
}

({ gtest, vitest, playwright })[kind](where);
cases.sort((a, b) => b[0] - a[0]);
for (const [seconds, name] of cases.slice(0, count)) console.log(`${seconds.toFixed(1).padStart(7)} s  ${name}`);

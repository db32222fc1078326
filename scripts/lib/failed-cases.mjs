// Every case that failed in one runner's report, also those that passed on a later run, so that
// no failure hides behind a pass: node failed-cases.mjs gtest DIR [CTEST_DIR] | vitest FILE |
// playwright FILE. Prints one line per case, and under it the first lines of what the case said
// when it failed (CI shows only the end of a run); nothing when none failed or there is no report.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";

const [kind, where, ctestDir] = process.argv.slice(2);
const failed = [];

// The start of a failure's text, without colour codes, indented under its case.
function why(text) {
  if (!text) return "";
  const lines = String(text)
    .replace(/\u001b\[[0-9;]*m/g, "")
    .split("\n")
    .map((l) => l.trimEnd())
    .filter((l) => l.trim())
    .slice(0, 4)
    .map((l) => "    " + (l.length > 200 ? l.slice(0, 200) + "…" : l));
  return lines.length ? "\n" + lines.join("\n") : "";
}
const unescape = (xml) =>
  xml.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&#x0A;|&#10;/g, "\n").replace(/&amp;/g, "&");

function gtest(dir) {
  if (existsSync(dir)) {
    for (const name of readdirSync(dir).filter((n) => n.endsWith(".xml"))) {
      const xml = readFileSync(join(dir, name), "utf8");
      for (const chunk of xml.split("<testcase ").slice(1)) {
        const body = chunk.slice(0, chunk.search(/<\/testcase>|<testcase |<\/testsuite>/) >>> 0);
        if (!/<failure/.test(body)) continue;
        const attr = (key) => chunk.match(new RegExp(`\\b${key}="([^"]*)"`))?.[1];
        const message = body.match(/<failure\b[^>]*\bmessage="([^"]*)"/)?.[1];
        failed.push(`${basename(name, ".xml")}: ${attr("classname")}.${attr("name")}${why(message && unescape(message))}`);
      }
    }
  }
  // A program that crashed or hung wrote no report of its case: ctest names the program.
  const log = ctestDir && join(ctestDir, "Testing", "Temporary", "LastTestsFailed.log");
  if (log && existsSync(log)) {
    for (const line of readFileSync(log, "utf8").split("\n").filter(Boolean))
      failed.push(`${line.replace(/^\d+:/, "")} (the program failed)`);
  }
}

function vitest(file) {
  if (!existsSync(file)) return;
  for (const suite of JSON.parse(readFileSync(file, "utf8")).testResults ?? []) {
    for (const test of suite.assertionResults ?? []) {
      if (test.status === "failed")
        failed.push(`${basename(suite.name)}: ${test.fullName}${why(test.failureMessages?.[0])}`);
    }
  }
}

function playwright(file) {
  if (!existsSync(file)) return;
  const walk = (suite, file) => {
    for (const spec of suite.specs ?? []) {
      for (const test of spec.tests ?? []) {
        const runs = (test.results ?? []).map((r) => r.status);
        const bad = runs.filter((s) => s !== "passed" && s !== "skipped");
        const error = (test.results ?? []).find((r) => r.error)?.error;
        if (bad.length)
          failed.push(`${spec.file ?? file}: ${spec.title} (${runs.join(", ")})${why(error?.message ?? error?.value)}`);
      }
    }
    for (const inner of suite.suites ?? []) walk(inner, suite.file ?? file);
  };
  for (const suite of JSON.parse(readFileSync(file, "utf8")).suites ?? []) walk(suite, suite.file);
}

({ gtest, vitest, playwright })[kind](where);
for (const name of failed) console.log(name);

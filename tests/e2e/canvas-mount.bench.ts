import { expect, test, type Browser } from "@playwright/test";
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import { openCanvas } from "../../web/e2e/canvas-mock";
import { root, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// How long the canvas window's page takes to mount its editor from a cold tab: served by the real
// program's development host under Wine, and beside it in the same run by a plain static server of
// the same web/dist with the mock native side (the reference). Rounds alternate which goes first.
// The time is the page's own, from its navigation to the editor's mount. Printed, not asserted.

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const dist = join(root, "web/dist");
const types: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".svg": "image/svg+xml", ".png": "image/png", ".woff2": "font/woff2" };

/** web/dist as a static server serves it: a file by its path, any other path the page. */
function serveDist(): Promise<{ server: Server; origin: string }> {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, "index.html");
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done({ server, origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}` })));
}

// The time, in the page's own clock, at which the editor's page object appeared.
const MOUNT_CLOCK = `(() => {
  let value;
  Object.defineProperty(window, "__canvas", { configurable: true, get: () => value, set: (v) => { if (window.__mountedAt === undefined) window.__mountedAt = performance.now(); value = v; } });
})();`;
// Each page call's command and its start and end in the page's clock: what the page asked the
// program for, and when, before the editor mounted.
const CALL_CLOCK = `(() => {
  const calls = (window.__pageCalls = []);
  const original = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === "string" ? input : input.url;
    if (!url.endsWith("/__ipc/invoke") || typeof init?.body !== "string") return original.apply(this, arguments);
    const call = { cmd: JSON.parse(init.body).cmd, start: performance.now(), sent: -1, end: -1 };
    calls.push(call);
    const done = (v) => { call.end = performance.now(); return v; };
    const pending = original.apply(this, arguments);
    call.sent = performance.now();
    return pending.then(done, (e) => { done(); throw e; });
  };
  // The same for the mock native side's calls.
  let bridge;
  Object.defineProperty(window, "__tamberloMockBridge", { configurable: true, get: () => bridge, set: (b) => {
    const invoke = b.invoke;
    b.invoke = function (cmd, payload) {
      const call = { cmd, start: performance.now(), sent: -1, end: -1 };
      calls.push(call);
      const pending = invoke.call(this, cmd, payload);
      call.sent = performance.now();
      const done = (v) => { call.end = performance.now(); return v; };
      return pending.then(done, (e) => { done(); throw e; });
    };
    bridge = b;
  } });
})();`;
const local = { i18n: "en", "powerpoint.support": false, "toolbar.smartShapeEnabled": false, toolbar: { tool: "draw", toolStyles: {} } };

async function mountedAt(page: import("@playwright/test").Page): Promise<number> {
  await page.waitForFunction(() => (window as unknown as { __mountedAt?: number }).__mountedAt !== undefined, null, { timeout: 60_000 });
  return page.evaluate(() => (window as unknown as { __mountedAt: number }).__mountedAt);
}

/** The page calls the page made before its editor mounted, and the page's own time in making them. */
async function callsBefore(page: import("@playwright/test").Page, until: number): Promise<string> {
  const calls = await page.evaluate(() => (window as unknown as { __pageCalls: Array<{ cmd: string; start: number; sent: number; end: number }> }).__pageCalls);
  const before = calls.filter((c) => c.start < until);
  const making = before.reduce((sum, c) => sum + (c.sent - c.start), 0);
  return `${before.length} page calls (start-end, ms): ${before.map((c) => `${c.cmd} ${c.start.toFixed(0)}-${c.end < 0 ? "?" : c.end.toFixed(0)}`).join("; ")}; the page's own time in making them ${making.toFixed(1)} ms`;
}

/** What the page fetched before its editor mounted, from its own resource timings: what it waited for. */
async function waterfall(page: import("@playwright/test").Page, until: number): Promise<string> {
  const entries = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((e) => {
      const r = e as PerformanceResourceTiming;
      return { name: r.name, start: r.startTime, end: r.responseEnd, body: r.encodedBodySize };
    }),
  );
  const document = await page.evaluate(() => {
    const n = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming;
    return `document ${n.requestStart.toFixed(0)}-${n.responseEnd.toFixed(0)}, its scripts run by ${n.domInteractive.toFixed(0)}; `;
  });
  return document + entries
    .filter((e) => e.start < until)
    .map((e) => {
      const url = new URL(e.name);
      if (url.pathname === "/__ipc/invoke") return null;
      const what = url.pathname.split("/").pop() || url.pathname;
      return `${what} ${e.start.toFixed(0)}-${e.end.toFixed(0)}${e.body ? ` (${e.body} B)` : ""}`;
    })
    .filter((line) => line !== null)
    .join("; ");
}

async function throughProgram(browser: Browser, url: string, report = false): Promise<number> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(`(() => { for (const [k, v] of Object.entries(${JSON.stringify(local)})) localStorage.setItem(k, JSON.stringify(v)); })();`);
  await page.addInitScript(MOUNT_CLOCK);
  await page.addInitScript(CALL_CLOCK);
  await page.goto(url);
  const ms = await mountedAt(page);
  if (report) {
    console.log(`the program's page fetched before the mount at ${ms.toFixed(0)} ms (start-end, ms): ${await waterfall(page, ms)}`);
    console.log(`  and made ${await callsBefore(page, ms)}`);
  }
  await context.close();
  return ms;
}

async function throughStaticServer(browser: Browser, origin: string, report = false): Promise<number> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, baseURL: origin });
  const page = await context.newPage();
  await page.addInitScript(MOUNT_CLOCK);
  await page.addInitScript(CALL_CLOCK);
  await openCanvas(page, { local });
  const ms = await mountedAt(page);
  if (report) {
    console.log(`the static server's page fetched before the mount at ${ms.toFixed(0)} ms (start-end, ms): ${await waterfall(page, ms)}`);
    console.log(`  and made ${await callsBefore(page, ms)}`);
  }
  await context.close();
  return ms;
}

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

test("canvas editor mounted from a cold tab: the program's development host beside a static server with the mock", async ({ browser }) => {
  test.setTimeout(600_000);
  await startDesktop();
  const { server, origin } = await serveDist();
  try {
    await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
    const url = (await windowOf("canvas"))!.url;
    const program: number[] = [];
    const reference: number[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      if (i % 2 === 0) {
        program.push(await throughProgram(browser, url, i === ROUNDS - 1));
        reference.push(await throughStaticServer(browser, origin, i === ROUNDS - 1));
      } else {
        reference.push(await throughStaticServer(browser, origin));
        program.push(await throughProgram(browser, url));
      }
    }
    const round = (v: number[]) => v.map((x) => Math.round(x)).join(" ");
    console.log(
      `figure canvas editor mounted: program median ${median(program).toFixed(0)} ms [${round(program)}], static server with the mock median ${median(reference).toFixed(0)} ms [${round(reference)}], ratio ${(median(program) / median(reference)).toFixed(2)} (n=${ROUNDS} each)`,
    );
  } finally {
    server.close();
    stopDesktop();
  }
});

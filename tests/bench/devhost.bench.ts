import { test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import http from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { devhost, env, openSettingsWindow, root, startDesktop, stopDesktop, wine } from "../e2e/desktop-program";

// Page calls through the development host from Chromium against a keep-alive client from outside,
// the same client against a bare Winsock server under the same Wine (the echo), and asset requests
// (first, second) against a plain read of the same bytes, all in one run.

const CALLS = Number(process.env.BENCH_CALLS ?? 1000);
const COMMANDS: Array<[string, unknown]> = [
  ["plugin:app|version", {}],
  ["hotkey_get", { name: "hotkey_screenshot" }],
  // A toolbar command: the command layer, the toolbar port and its state, and back.
  ["get_toolbar_expanded", {}],
  // A main-thread row of the table: posted to the main loop and answered there.
  ["onboarding_guide_state", {}],
];

// The least a page's fetch costs in this browser: the same loop against a bare server in this
// process that answers at once, so the part of a page call that is Chromium's own is known.
function bareServer(): Promise<{ origin: string; close: () => void }> {
  const server = http.createServer((request, response) => {
    if (request.method === "GET") {
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end("<!doctype html><title>bare</title>");
      return;
    }
    request.resume();
    request.on("end", () => {
      const body = JSON.stringify({ kind: "reply", id: 0, ok: true, value: null });
      response.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
      response.end(body);
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address() as { port: number };
      resolve({ origin: `http://127.0.0.1:${address.port}`, close: () => server.close() });
    }),
  );
}

function stats(ms: number[]): { median: number; p99: number } {
  const s = [...ms].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], p99: s[Math.min(s.length - 1, Math.ceil(s.length * 0.99) - 1)] };
}

const fmt = (v: number) => v.toFixed(3).padStart(8);

// The bare Winsock server of tests/bench/devhost-echo under the same Wine; its origin once it listens.
function startEcho(): Promise<{ origin: string; stop: () => void }> {
  const exe = join(process.env.TAMBERLO_BUILD_DIR ?? join(root, "build/windows"), "tests/bench/devhost-echo/devhost-winsock-echo.exe");
  const child = wine([exe]);
  let out = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the echo did not start: ${out}`)), 60_000);
    child.stdout!.on("data", (chunk) => {
      out += chunk;
      const m = /echo listening on (\d+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({
        origin: `http://127.0.0.1:${m[1]}`,
        stop: () => {
          spawnSync("wine", ["taskkill", "/F", "/IM", "devhost-winsock-echo.exe"], { env, stdio: "ignore", timeout: 30_000 });
          try {
            process.kill(-child.pid!, "SIGTERM");
          } catch {
            // already gone with its Windows process
          }
        },
      });
    });
    child.stderr!.on("data", (chunk) => (out += chunk));
  });
}

// One keep-alive connection, requests one after another, as a tool outside the browser makes them.
function keepAliveClient(origin = devhost.origin) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const { hostname, port } = new URL(origin);
  return (path: string, method: string, headers: Record<string, string>, body?: string) =>
    new Promise<{ status: number; body: Buffer; ms: number }>((resolve, reject) => {
      const start = performance.now();
      const request = http.request({ agent, hostname, port, path, method, headers }, (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (c: Buffer) => chunks.push(c));
        response.on("end", () => resolve({ status: response.statusCode!, body: Buffer.concat(chunks), ms: performance.now() - start }));
      });
      request.setNoDelay(true);
      request.on("error", reject);
      request.end(body);
    });
}

test.beforeAll(async () => {
  test.setTimeout(240_000);
  await startDesktop();
});
test.afterAll(stopDesktop);

test("page-to-reply round trip and asset cost", async ({ page, context }) => {
  const settings = await openSettingsWindow();
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  const client = keepAliveClient();
  const headers = { "Content-Type": "application/json", "X-Devhost-Token": token, Host: new URL(devhost.origin).host };

  // Assets first, before any page has asked for one: the largest script, first and second request
  // through the host, against a plain read.
  const index = (await client("/settings", "GET", { Host: new URL(devhost.origin).host })).body.toString();
  const scripts = [...index.matchAll(/src="(\/assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  if (scripts.length === 0) throw new Error("no script in the page");
  const largest = scripts[0];
  const first = await client(largest, "GET", { Host: new URL(devhost.origin).host });
  const again: number[] = [];
  for (let i = 0; i < 50; i++) again.push((await client(largest, "GET", { Host: new URL(devhost.origin).host })).ms);
  // As a browser asks for it: the stored stream goes out as it is.
  const deflated: number[] = [];
  let encoded = 0;
  for (let i = 0; i < 50; i++) {
    const r = await client(largest, "GET", { Host: new URL(devhost.origin).host, "Accept-Encoding": "gzip, deflate" });
    deflated.push(r.ms);
    encoded = r.body.length;
  }
  const file = join(tmpdir(), "tamberlo-bench-asset.js");
  writeFileSync(file, first.body);
  const plain: number[] = [];
  for (let i = 0; i < 50; i++) {
    const start = performance.now();
    readFileSync(file);
    plain.push(performance.now() - start);
  }
  const plainMedian = stats(plain).median;
  console.log(`asset ${largest} (${first.body.length} bytes) over HTTP: first ${fmt(first.ms)} ms  second (median) ${fmt(stats(again).median)} ms`);
  console.log(`  with Accept-Encoding: deflate (median) ${fmt(stats(deflated).median)} ms, ${encoded} bytes sent`);
  console.log(`plain read of the same bytes (median) ${fmt(plainMedian)} ms`);
  console.log(`ratio over HTTP: first / plain ${(first.ms / plainMedian).toFixed(1)}, second / plain ${(stats(again).median / plainMedian).toFixed(1)}`);

  // The page's loop, run in the page that is open: a call is the request the page's devhost
  // transport (web/src/shell/transports.ts) makes.
  const pageLoop = async ({ cmd, payload, calls, token }: { cmd: string; payload: unknown; calls: number; token: string }) => {
    let id = 1;
    const call = async () => {
      const response = await fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
        body: JSON.stringify({ kind: "invoke", id: id++, cmd, payload }),
        cache: "no-store",
        signal: AbortSignal.timeout(10_000),
      });
      const reply = await response.json();
      if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply)}`);
    };
    for (let i = 0; i < 50; i++) await call();
    const times: number[] = [];
    for (let i = 0; i < calls; i++) {
      const start = performance.now();
      await call();
      times.push(performance.now() - start);
    }
    return times;
  };

  const bare = await bareServer();
  const barePage = await context.newPage();
  await barePage.goto(`${bare.origin}/`);
  const bareTimes = stats(await barePage.evaluate(pageLoop, { cmd: "bare", payload: {}, calls: CALLS, token: "" }));
  await barePage.close();
  bare.close();
  console.log(`bare server          page     median ${fmt(bareTimes.median)} ms  p99 ${fmt(bareTimes.p99)} ms  (Chromium's own part)`);

  // The echo: the same client and request against a server under this Wine that does nothing.
  const echo = await startEcho();
  const echoClient = keepAliveClient(echo.origin);
  const echoTimes: number[] = [];
  for (let i = 0; i < 50 + CALLS; i++) {
    const body = JSON.stringify({ kind: "invoke", id: i + 1, cmd: "echo", payload: {} });
    const r = await echoClient("/__ipc/invoke", "POST", { ...headers, Host: new URL(echo.origin).host }, body);
    if (r.status !== 200) throw new Error(`echo: ${r.status}`);
    if (i >= 50) echoTimes.push(r.ms);
  }
  echo.stop();
  const echoMedian = stats(echoTimes).median;
  console.log(`winsock echo         outside  median ${fmt(echoMedian)} ms  p99 ${fmt(stats(echoTimes).p99)} ms  (same client, same Wine)`);

  await page.goto(settings.url);
  await page.waitForLoadState("load");
  for (const [cmd, payload] of COMMANDS) {
    const fromPage = await page.evaluate(pageLoop, { cmd, payload, calls: CALLS, token });
    const outside: number[] = [];
    for (let i = 0; i < 50 + CALLS; i++) {
      const body = JSON.stringify({ kind: "invoke", id: i + 1, cmd, payload });
      const r = await client("/__ipc/invoke", "POST", headers, body);
      if (r.status !== 200 || !JSON.parse(r.body.toString()).ok) throw new Error(`${cmd}: ${r.status} ${r.body}`);
      if (i >= 50) outside.push(r.ms);
    }
    const p = stats(fromPage);
    const o = stats(outside);
    console.log(`${cmd.padEnd(20)} page     median ${fmt(p.median)} ms  p99 ${fmt(p.p99)} ms  (${CALLS} calls)`);
    console.log(`${cmd.padEnd(20)} outside  median ${fmt(o.median)} ms  p99 ${fmt(o.p99)} ms  (keep-alive client)`);
    console.log(`${cmd.padEnd(20)} ratio page/outside (median) ${(p.median / o.median).toFixed(2)}, page/bare ${(p.median / bareTimes.median).toFixed(2)}, outside/echo ${(o.median / echoMedian).toFixed(2)}`);
  }
});

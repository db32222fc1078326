import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appData, buildTestInstaller, callerOf, devhost, openSettingsWindow, programExit, programOutput, releasePort, root, setAside, startDesktop, stopDesktop, windowOf, windows } from "./desktop-program";

// The update page in the real program's update window, through the development host. The test
// build names a loopback release and API server, which each worker's program finds on a port of
// the worker's own: a server of ours there serves the signed feed, the update policy file and the
// installer, and takes the installation reports.

const port = releasePort;
const build = join(root, "build/windows");
const secretKey = join(build, "update-test-key/minisign.key");
const installerName = "Tamberlo_2.6.0_x64-setup.exe";
const distributionPath = join(appData, "distribution.json");
const notes = "## Fixes\n\n- the **pen** keeps its colour\n\n<script>window.__ran = true</script>";

let served: string;
let server: Server | undefined;
let minVersion = "2.5.5";
let reports: unknown[] = [];
// Names served one byte a second, as a crawling server would.
let crawling = new Set<string>();
const crawlers = new Set<ReturnType<typeof setInterval>>();

function crawl(response: ServerResponse, bytes: Buffer): void {
  response.writeHead(200, { ...cors, "Content-Length": bytes.length, "Content-Type": "application/octet-stream" });
  let at = 0;
  const timer = setInterval(() => {
    if (at < bytes.length) response.write(bytes.subarray(at, ++at));
    else response.end();
  }, 1000);
  crawlers.add(timer);
  response.on("close", () => {
    clearInterval(timer);
    crawlers.delete(timer);
  });
}

function sign(file: string): void {
  const signed = spawnSync("minisign", ["-S", "-W", "-s", secretKey, "-m", file], { stdio: "pipe" });
  expect(signed.status, String(signed.stderr)).toBe(0);
}

function feed(): void {
  writeFileSync(
    join(served, "latest.json"),
    JSON.stringify({
      version: "2.6.0",
      notes,
      pub_date: "2026-12-01T00:00:00Z",
      platforms: { "windows-x86_64": { url: `http://127.0.0.1:${port}/${installerName}`, signature: readFileSync(join(served, `${installerName}.minisig`), "utf8") } },
    }),
  );
}

// The pages come from the development host's origin: the release and API server answer them
// across origins, as the vendor's do.
const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "Content-Type", "Access-Control-Allow-Methods": "GET, POST" };

function answer(request: IncomingMessage, response: ServerResponse, body: string): void {
  const url = request.url ?? "";
  if (request.method === "OPTIONS") return void response.writeHead(204, cors).end();
  if (request.method === "POST" && url === "/v1/installations") {
    // Only the pages of this spec's own program count.
    if (request.headers.origin === devhost.origin) reports.push({ type: request.headers["content-type"], body: JSON.parse(body) });
    return void response.writeHead(201, cors).end();
  }
  if (url === "/v2/manifest.json") {
    return void response.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify({ min_version: minVersion }));
  }
  const name = url === "/v2/latest.json" ? "latest.json" : url.slice(1);
  const file = join(served, name);
  if (name.includes("/") || !existsSync(file)) return void response.writeHead(404, cors).end();
  const bytes = readFileSync(file);
  if (crawling.has(name)) return crawl(response, bytes);
  response.writeHead(200, { ...cors, "Content-Length": bytes.length, "Content-Type": "application/octet-stream" }).end(bytes);
}

async function serve(): Promise<void> {
  server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => answer(request, response, body));
  });
  await new Promise<void>((done) => server!.listen(port, "127.0.0.1", done));
}

/** Loads the update window's page in `page` once the program has opened the window. */
async function openUpdatePage(page: Page): Promise<void> {
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 90_000 }).toBe(true);
  await page.goto((await windowOf("update"))!.url);
}

test.describe.configure({ mode: "serial" });

let putBack: () => void = () => {};

test.beforeAll(() => {
  test.setTimeout(600_000);
  buildTestInstaller();
  putBack = setAside(distributionPath);
});

test.afterAll(() => putBack());

test.beforeEach(async () => {
  served = mkdtempSync(join(tmpdir(), "tamberlo-update-page-"));
  copyFileSync(join(build, "installer-test", installerName), join(served, installerName));
  sign(join(served, installerName));
  feed();
  reports = [];
  crawling = new Set();
  minVersion = "2.5.5";
  await serve();
});

test.afterEach(async ({}, testInfo) => {
  if (testInfo.status !== testInfo.expectedStatus) console.log(`program output:\n${programOutput()}`);
  stopDesktop();
  for (const timer of crawlers) clearInterval(timer);
  crawlers.clear();
  server?.closeAllConnections();
  await new Promise<void>((done) => (server ? server.close(() => done()) : done()));
  server = undefined;
  rmSync(served, { recursive: true, force: true });
});

test("the settings and update windows opened at a first start report one id, which distribution.json keeps", async ({ browser }) => {
  rmSync(distributionPath, { force: true });
  await startDesktop();
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 90_000 }).toBe(true);
  // Each webview window loads a page, and each page load sends one report.
  console.log(`report requests per program start: one per window page, ${(await windows()).length} windows open after start-up`);
  const settings = await openSettingsWindow();
  const update = (await windowOf("update"))!;
  // Two tabs of one browser, as the program's windows share one origin: they load together.
  const context = await browser.newContext();
  const [a, b] = [await context.newPage(), await context.newPage()];
  await Promise.all([a.goto(settings.url), b.goto(update.url)]);
  await expect.poll(() => reports.length, { timeout: 30_000 }).toBe(2);
  const ids = reports.map((r) => (r as { body: { installationId: string } }).body.installationId);
  expect(ids[0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(ids[1]).toBe(ids[0]);
  for (const report of reports) {
    expect(report).toEqual({ type: "application/json", body: { channel: "normal", installationId: ids[0], appVersion: "", platform: "windows" } });
  }
  await expect.poll(() => (existsSync(distributionPath) ? JSON.parse(readFileSync(distributionPath, "utf8")) : null)).toEqual({
    installChannel: "normal",
    installationId: ids[0],
  });
  // Another page load reports again, under the same id.
  await a.reload();
  await expect.poll(() => reports.length, { timeout: 30_000 }).toBe(3);
  expect((reports[2] as { body: { installationId: string } }).body.installationId).toBe(ids[0]);
  await context.close();
});

test("with min_version above the running version the page closes the settings window and only the update remains", async ({ page }) => {
  minVersion = "2.6.0";
  await startDesktop();
  await openSettingsWindow();
  await openUpdatePage(page);
  await expect(page.getByText("请更新至最新版本")).toBeVisible({ timeout: 30_000 });
  await expect(page.getByRole("button", { name: "稍后" })).toHaveCount(0);
  await expect.poll(async () => (await windows()).map((w) => w.label), { timeout: 30_000 }).toEqual(["update"]);
});

test("the update window shows the new version and its notes; Update Now downloads, saves, and hands over to the installer", async ({ page }) => {
  test.setTimeout(400_000);
  await startDesktop();
  await openUpdatePage(page);
  await expect(page.getByRole("heading", { name: "新版本: 2.6.0" })).toBeVisible({ timeout: 30_000 });
  const notesBox = page.getByTestId("update-notes");
  await expect(notesBox.getByRole("heading", { name: "Fixes" })).toBeVisible();
  await expect(notesBox.locator("strong")).toHaveText("pen");
  expect(await notesBox.evaluate((n) => n.innerHTML)).not.toContain("script");
  await expect(page.getByRole("button", { name: "稍后" })).toBeVisible();

  // Every text the button shows, in order, however briefly.
  await page.evaluate(() => {
    const w = window as unknown as { __texts: string[] };
    w.__texts = [];
    const button = document.querySelector('[data-testid="update-primary"]')!;
    const note = () => {
      const text = button.textContent ?? "";
      if (w.__texts.at(-1) !== text) w.__texts.push(text);
    };
    new MutationObserver(note).observe(button, { subtree: true, childList: true, characterData: true });
  });
  await page.getByRole("button", { name: "立即更新" }).click();
  const code = await programExit(120_000);
  expect(code).toBe(0);
  const texts = await page.evaluate(() => (window as unknown as { __texts: string[] }).__texts);
  console.log(`button texts: ${texts.length} (${texts.filter((t) => t.startsWith("下载中 ")).length} progress texts)`);
  expect(texts.some((t) => /^下载中 \d+\.\d\d%$/.test(t))).toBe(true);
  expect(texts.indexOf("正在保存设置…")).toBeGreaterThan(texts.findIndex((t) => t.startsWith("下载中")));
  // What follows "Installing" is the development host going away with the program, which a page
  // in the program's own webview would not live to see.
  expect(texts.indexOf("安装中...")).toBeGreaterThan(texts.indexOf("正在保存设置…"));
  expect(programOutput()).toMatch(/update 2\.5\.5 -> 2\.6\.0 download verified/);
  expect(programOutput()).toContain("settings saved before installer handoff");
  expect(programOutput()).toMatch(/installer launched: 2\.5\.5 -> 2\.6\.0/);
  // The installer runs: it is in the system's process list under its Windows path, or done already.
  const installDir = join(appData, "../../Local/Programs/Tamberlo");
  await expect
    .poll(() => String(spawnSync("ps", ["-eo", "args"], { timeout: 30_000 }).stdout).includes(installerName) || existsSync(join(installDir, "uninstall.exe")), { timeout: 90_000 })
    .toBe(true);
});

test("a signed file that is not a program: 50 MB downloaded with progress, then the restart branch for real (figures printed)", async ({ page }) => {
  test.setTimeout(400_000);
  const size = 50 * 1024 * 1024;
  writeFileSync(join(served, installerName), Buffer.alloc(size, "not a program\n"));
  sign(join(served, installerName));
  feed();
  await startDesktop();
  await openUpdatePage(page);
  await expect(page.getByRole("button", { name: "立即更新" })).toBeVisible({ timeout: 30_000 });
  await page.evaluate(() => {
    const w = window as unknown as { __progress: { texts: number; first: number; last: number }; __seen: string[] };
    w.__progress = { texts: 0, first: 0, last: 0 };
    w.__seen = [];
    const button = document.querySelector('[data-testid="update-primary"]')!;
    new MutationObserver(() => {
      const text = button.textContent ?? "";
      if (w.__seen.at(-1) !== text) w.__seen.push(text);
      if (!text.startsWith("下载中 ")) return;
      const now = performance.now();
      if (w.__progress.texts++ === 0) w.__progress.first = now;
      w.__progress.last = now;
    }).observe(button, { subtree: true, childList: true, characterData: true });
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration")!.value;
  const busyBefore = await busy();
  const started = Date.now();
  await page.getByRole("button", { name: "立即更新" }).click();
  await expect.poll(() => page.evaluate(() => (window as unknown as { __seen: string[] }).__seen.includes("正在保存设置…")), { timeout: 300_000 }).toBe(true);
  const elapsed = (Date.now() - started) / 1000;
  const pageBusy = (await busy()) - busyBefore;
  const progress = await page.evaluate(() => (window as unknown as { __progress: { texts: number; first: number; last: number } }).__progress);
  const span = (progress.last - progress.first) / 1000;
  console.log(
    `50 MB download from loopback: ${elapsed.toFixed(1)} s to the save, ${progress.texts} progress updates shown over ${span.toFixed(1)} s ` +
      `(${(progress.texts / Math.max(span, 0.001)).toFixed(0)} per second), page main thread busy ${pageBusy.toFixed(2)} s (${((pageBusy / elapsed) * 100).toFixed(1)}% of the time)`,
  );
  expect(progress.texts).toBeGreaterThan(10);
  // The installer cannot start: the page restarts the program once.
  await expect.poll(() => programOutput().includes("Restarting the current client."), { timeout: 120_000 }).toBe(true);
  expect(await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen)).toContain("正在重启客户端…");
  expect(programOutput()).toMatch(/update 2\.5\.5 -> 2\.6\.0 installFailed: Failed to start the Windows installer: .*\. Restarting the current client\./);
  expect(await programExit(60_000)).not.toBeNull();
});

// Where the program downloads installers: a folder of its own per download.
const updatesFolder = join(appData, "../../Local/com.dervaniapp.desktop/updates");
function downloadedFiles(): string[] {
  if (!existsSync(updatesFolder)) return [];
  return readdirSync(updatesFolder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => entry.name);
}

test("a feed that crawls at one byte a second ends the check at its deadline, and the page says the server was too slow", async ({ page }) => {
  test.setTimeout(400_000);
  crawling.add("latest.json");
  await startDesktop();
  // The start-up check waits on the same crawl; the window is opened by hand meanwhile.
  const settings = callerOf(await openSettingsWindow());
  expect(await settings("open_update_window")).toMatchObject({ ok: true });
  await openUpdatePage(page);
  await expect(page.getByTestId("update-cancel")).toBeVisible({ timeout: 30_000 });
  await expect(page.getByRole("alert")).toContainText("暂时无法检查更新，请重试。", { timeout: 200_000 });
  await expect(page.getByTestId("update-reason")).toHaveText("服务器响应太慢，已停止。");
  await expect(page.getByRole("button", { name: "重试" })).toBeEnabled();
});

test("an installer that crawls is refused at its deadline with the reason; Cancel during a download removes the partial file", async ({ page }) => {
  test.setTimeout(400_000);
  // A small signed file: its deadline is the floor alone.
  writeFileSync(join(served, installerName), Buffer.alloc(4000, "not a program\n"));
  sign(join(served, installerName));
  feed();
  crawling.add(installerName);
  rmSync(updatesFolder, { recursive: true, force: true });
  await startDesktop();
  await openUpdatePage(page);
  await page.getByRole("button", { name: "立即更新" }).click({ timeout: 60_000 });
  await expect(page.getByTestId("update-cancel")).toBeVisible();
  await expect(page.getByRole("alert")).toContainText("下载安装包失败，请重试。", { timeout: 200_000 });
  await expect(page.getByTestId("update-reason")).toHaveText("服务器响应太慢，已停止。");
  await expect.poll(downloadedFiles, { timeout: 30_000 }).toEqual([]);

  // Again, and this time cancelled while the bytes come in.
  await page.getByRole("button", { name: "重试" }).click();
  await expect.poll(downloadedFiles, { timeout: 60_000 }).toEqual([installerName]);
  await page.getByTestId("update-cancel").click();
  await expect(page.getByRole("alert")).toHaveText("已取消更新。", { timeout: 60_000 });
  await expect.poll(downloadedFiles, { timeout: 30_000 }).toEqual([]);
  await expect(page.getByRole("button", { name: "重试" })).toBeEnabled();
  expect(programOutput()).not.toMatch(/installer launched/);
});

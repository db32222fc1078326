import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import {
  buildTestInstaller,
  env,
  pageInvoker,
  programExit,
  programOutput,
  recordEvents,
  releasePort,
  root,
  startDesktop,
  stopDesktop,
  windowOf,
  type Frame,
} from "./desktop-program";

// The updater against the real program: the test build names a loopback release host, which each
// worker's program finds on a port of the worker's own, so a small server of ours there is the
// vendor's release server. Installers are signed with the build folder's test key, by the
// minisign program.

const port = releasePort;
const build = join(root, "build/windows");
const secretKey = join(build, "update-test-key/minisign.key");
const installerName = "Tamberlo_2.6.0_x64-setup.exe";
const builtInstaller = join(build, "installer-test", installerName);
const prefix = env.WINEPREFIX!;
const localAppData = join(prefix, "drive_c/users", userInfo().username, "AppData/Local");
const installDir = join(localAppData, "Programs/Tamberlo");
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.dervaniapp.desktop";

let served: string;
let server: Server | undefined;

function sha256(path: string): string {
  return createHash("sha256").update(readFileSync(path)).digest("hex");
}

/** Serves `served` as the release server; the feed names `version` and the installer's file. */
function feed(version: string, signatureOf: string = join(served, installerName)): void {
  const signature = readFileSync(`${signatureOf}.minisig`, "utf8");
  writeFileSync(
    join(served, "latest.json"),
    JSON.stringify({
      version,
      notes: "Fixes",
      pub_date: "2026-12-01T00:00:00Z",
      platforms: { "windows-x86_64": { url: `http://127.0.0.1:${port}/${installerName}`, signature } },
    }),
  );
}

function sign(file: string): void {
  const signed = spawnSync("minisign", ["-S", "-W", "-s", secretKey, "-m", file], { stdio: "pipe" });
  expect(signed.status, String(signed.stderr)).toBe(0);
}

async function serve(): Promise<void> {
  server = createServer((request, response) => {
    const path = request.url === "/v2/latest.json" ? "latest.json" : request.url!.slice(1);
    const file = join(served, path);
    if (path.includes("/") || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const body = readFileSync(file);
    response.writeHead(200, { "Content-Length": body.length, "Content-Type": "application/octet-stream" });
    response.end(body);
  });
  await new Promise<void>((done) => server!.listen(port, "127.0.0.1", done));
}

function stopServing(): Promise<void> {
  return new Promise((done) => (server ? server.close(() => done()) : done()));
}

test.describe.configure({ mode: "serial" });

test.beforeAll(() => {
  test.setTimeout(600_000);
  buildTestInstaller();
  expect(existsSync(secretKey), "the build made its test key pair").toBe(true);
});

test.beforeEach(async () => {
  served = mkdtempSync(join(tmpdir(), "tamberlo-release-"));
  copyFileSync(builtInstaller, join(served, installerName));
  sign(join(served, installerName));
});

test.afterEach(async () => {
  stopDesktop();
  await stopServing();
  server = undefined;
  rmSync(served, { recursive: true, force: true });
});

test("a feed naming a later version is logged at start-up and opens the update window", async () => {
  feed("2.6.0");
  await serve();
  await startDesktop();
  await expect.poll(() => programOutput().includes("发现新版本: 2.6.0"), { timeout: 60_000 }).toBe(true);
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 30_000 }).toBe(true);
});

test("a feed naming the running version logs that there is none and opens nothing", async () => {
  feed("2.5.5");
  await serve();
  await startDesktop();
  await expect.poll(() => programOutput().includes("没有发现新版本, 当前版本 2.5.5"), { timeout: 60_000 }).toBe(true);
  expect(await windowOf("update")).toBeUndefined();
});

test("without a server the check logs one error line and the program starts normally", async () => {
  await startDesktop();
  await expect.poll(() => /检查更新\.\.\./.test(programOutput()), { timeout: 60_000 }).toBe(true);
  await expect.poll(() => /\[ERROR\]\[tamberlo_desktop_lib\] .*127\.0\.0\.1/.test(programOutput()), { timeout: 60_000 }).toBe(true);
  const errors = programOutput().split("\n").filter((line) => line.includes("[ERROR][tamberlo_desktop_lib]"));
  expect(errors).toHaveLength(1);
  expect(await windowOf("update")).toBeUndefined();
  expect(await windowOf("toolbar")).toBeDefined();
});

async function openUpdateWindow(page: import("@playwright/test").Page) {
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 60_000 }).toBe(true);
  const window = (await windowOf("update"))!;
  const invoke = await pageInvoker(page, window);
  await recordEvents(page, new URL(window.url).searchParams.get("devhost_token")!);
  return invoke;
}

function channelFrames(page: import("@playwright/test").Page, channel: number): Promise<Frame[]> {
  return page.evaluate(
    (channel) =>
      (window as unknown as { __frames: (Frame & { channel?: number; data?: unknown })[] }).__frames.filter(
        (f) => f.kind === "channel" && f.channel === channel,
      ),
    channel,
  );
}

test("a tampered installer is refused by the download and nothing runs", async ({ page }) => {
  const file = join(served, installerName);
  const bytes = readFileSync(file);
  bytes[bytes.length >> 1] ^= 0x01;
  writeFileSync(file + ".tampered", bytes);
  feed("2.6.0");
  copyFileSync(file + ".tampered", file);
  await serve();
  await startDesktop();
  const invoke = await openUpdateWindow(page);
  const check = await invoke("plugin:updater|check");
  expect(check.ok, JSON.stringify(check)).toBe(true);
  const rid = (check.value as { rid: number }).rid;
  const download = await invoke("plugin:updater|download", { rid, onEvent: 7 });
  expect(download.ok).toBe(false);
  expect(download.error).toMatchObject({ kind: "updateDownload", reason: "signature", message: expect.stringContaining("signature") });
  const install = await invoke("plugin:updater|install", { rid });
  expect(install.error).toBe("the update has not been downloaded yet");
  expect(programOutput()).not.toContain("installer launched");
});

test("a signed file that is not a program answers UpdateError and the program keeps running", async ({ page }) => {
  writeFileSync(join(served, installerName), "this is not a program\n".repeat(1000));
  sign(join(served, installerName));
  feed("2.6.0");
  await serve();
  await startDesktop();
  const invoke = await openUpdateWindow(page);
  const rid = ((await invoke("plugin:updater|check")).value as { rid: number }).rid;
  expect((await invoke("plugin:updater|download", { rid, onEvent: 3 })).ok).toBe(true);
  const install = await invoke("plugin:updater|install", { rid });
  expect(install.ok).toBe(false);
  const error = install.error as unknown as { kind: string; code: number | null; message: string };
  expect(Object.keys(error)).toEqual(["kind", "code", "message"]);
  expect(error.kind).toBe("windowsInstallerLaunch");
  expect(typeof error.code).toBe("number");
  expect(error.code).not.toBe(1223);
  expect(error.message).toMatch(/^Failed to start the Windows installer: ./);
  expect(programOutput()).toMatch(/installer launch failed: /);
  // Still running: its pages are still served.
  expect(await windowOf("update")).toBeDefined();
  expect(await windowOf("toolbar")).toBeDefined();
});

test("download reports progress and verifies, prepare_update saves, install hands over and the installer places the programs", async ({ page }) => {
  test.setTimeout(400_000);
  rmSync(installDir, { recursive: true, force: true });
  spawnSync(join(root, "scripts/wine-run"), ["reg", "delete", uninstallKey, "/f"], { env, stdio: "ignore", timeout: 60_000 });
  feed("2.6.0");
  await serve();
  await startDesktop();
  const invoke = await openUpdateWindow(page);
  const check = await invoke("plugin:updater|check");
  expect(check.value).toMatchObject({ currentVersion: "2.5.5", version: "2.6.0", body: "Fixes" });
  const rid = (check.value as { rid: number }).rid;

  const started = Date.now();
  const download = await invoke("plugin:updater|download", { rid, onEvent: 42 });
  const downloadMs = Date.now() - started;
  expect(download.ok, JSON.stringify(download)).toBe(true);
  const size = readFileSync(join(served, installerName)).length;
  await expect.poll(async () => (await channelFrames(page, 42)).at(-1)?.data, { timeout: 10_000 }).toEqual({ event: "Finished" });
  const frames = (await channelFrames(page, 42)) as unknown as { data: { event: string; data?: Record<string, number> } }[];
  expect(frames[0].data).toEqual({ event: "Started", data: { contentLength: size } });
  const progress = frames.filter((f) => f.data.event === "Progress").reduce((sum, f) => sum + f.data.data!.chunkLength, 0);
  expect(progress).toBe(size);
  console.log(`download of ${size} bytes from loopback: ${downloadMs} ms (${((size / 1048576) / (downloadMs / 1000)).toFixed(1)} MB/s), ${frames.length} channel messages`);

  const prepared = await invoke("prepare_update");
  expect(prepared.ok, JSON.stringify(prepared)).toBe(true);
  await expect.poll(() => programOutput().includes("settings saved before installer handoff"), { timeout: 10_000 }).toBe(true);

  const installStarted = Date.now();
  void invoke("plugin:updater|install", { rid }).catch(() => {});
  await expect.poll(() => /installer launched: 2\.5\.5 -> 2\.6\.0/.test(programOutput()), { timeout: 60_000 }).toBe(true);
  // The old program ends with 0 and the installer places the new files.
  const code = await programExit(60_000);
  console.log(`install to process exit: ${Date.now() - installStarted} ms`);
  expect(code).toBe(0);
  await expect.poll(() => existsSync(join(installDir, "uninstall.exe")), { timeout: 120_000 }).toBe(true);
  for (const program of ["tamberlo-desktop.exe", "tamberlo-cursor.exe", "tamberlo-topcursor.exe"]) {
    await expect.poll(() => existsSync(join(installDir, program)), { timeout: 60_000 }).toBe(true);
    expect(sha256(join(installDir, program)), program).toBe(sha256(join(build, "bin", program)));
  }
  expect(existsSync(join(installDir, "resources"))).toBe(true);
  await expect
    .poll(
      () => String(spawnSync(join(root, "scripts/wine-run"), ["reg", "query", uninstallKey, "/v", "DisplayVersion"], { env, timeout: 60_000 }).stdout),
      { timeout: 60_000 },
    )
    .toContain("2.6.0");
  // The installer starts the new program, and, passive, asks nothing at the end: it closes by
  // itself. Wine's processes show in the system's list under their Windows paths.
  const processes = () => String(spawnSync("ps", ["-eo", "args"], { timeout: 30_000 }).stdout);
  await expect.poll(() => /Programs\\Tamberlo\\tamberlo-desktop\.exe/i.test(processes()), { timeout: 90_000 }).toBe(true);
  await expect.poll(() => processes().includes(installerName), { timeout: 90_000 }).toBe(false);
  // The new program removes the installer it was started by once that has ended.
  const updates = join(localAppData, "com.dervaniapp.desktop/updates");
  await expect.poll(() => (existsSync(updates) ? readdirSync(updates) : []), { timeout: 120_000 }).toEqual([]);
});

import { expect, type Page } from "@playwright/test";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { userInfo } from "node:os";
import { join, resolve } from "node:path";

// tamberlo-desktop.exe under Wine with the development host, as the end-to-end specs start it.

export const root = resolve(__dirname, "../..");
export const exe = process.env.TAMBERLO_DESKTOP_EXE ?? join(root, "build/windows/bin/tamberlo-desktop.exe");
export const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const prefix = process.env.WINEPREFIX ?? join(wineDir, "prefix");
export const env = { ...process.env, TAMBERLO_WINE_DIR: wineDir, WINEPREFIX: prefix, TAMBERLO_DEVHOST: "0" };

// A worker's prefix is made (copied from the template) on its first use, and a prefix that is not
// ready yet is replaced whole: made here, before a spec writes its stores and programs into it.
// Only in the workers: the runner process loads the specs too, to list them.
if (process.env.TEST_PARALLEL_INDEX !== undefined) {
  const made = spawnSync("bash", ["-c", 'source "$1/scripts/lib/wine-env.sh" && tamberlo_ensure_prefix', "ensure", root], {
    env,
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
  });
  if (made.status !== 0) throw new Error(`the Wine prefix ${prefix} could not be made: ${made.stderr}`);
}

/**
 * The port of this worker's release and API server: the test build moves its loopback host there
 * (TAMBERLO_TEST_HOST_PORT, set per worker by the config), so each worker's programs talk to its
 * own server.
 */
export const releasePort = Number(process.env.TAMBERLO_TEST_HOST_PORT ?? 47613);

/**
 * Builds the test installer (tamberlo-test-installer), one worker at a time: two builds in one
 * build folder at once would trip over each other.
 */
export function buildTestInstaller(): void {
  const lock = join(root, "build/windows/test-installer.lock");
  const made = spawnSync("flock", [lock, "cmake", "--build", "--preset", "windows", "--target", "tamberlo-test-installer"], {
    cwd: root,
    stdio: "pipe",
    timeout: 580_000,
  });
  expect(made.status, String(made.stdout) + String(made.stderr)).toBe(0);
}

const user = userInfo().username;
export const appData = join(prefix, "drive_c/users", user, "AppData/Roaming/com.dervaniapp.desktop");
export const appDataOnWindows = `C:\\users\\${user}\\AppData\\Roaming\\com.dervaniapp.desktop`;
export const configPath = join(appData, "config.json");
/** The prefix user's Documents folder, as the program finds it. */
export const documents = join(prefix, "drive_c/users", user, "Documents");

export type Window = { label: string; url: string };

let program: ChildProcess | undefined;
let previousConfig: string | undefined;
let wroteConfig = false;
let output = "";

/** Where the running program's development host listens, and its master token. */
export const devhost = { origin: "", master: "" };

export function wine(args: string[]): ChildProcess {
  return spawn(join(root, "scripts/wine-run"), args, { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
}

/**
 * Starts the program and waits until its start-up is done. Not a first start, the tutorial
 * dismissed and hotkey conflicts ignored: no window of ours opens by itself, so the windows a test
 * sees are the ones it opened. `config` adds to or replaces those records (undefined removes one).
 */
export async function startDesktop(config: Record<string, unknown> = {}): Promise<void> {
  mkdirSync(appData, { recursive: true });
  // The prefix is shared with the other Wine tests: what they find there is put back afterwards.
  previousConfig = existsSync(configPath) ? readFileSync(configPath, "utf8") : undefined;
  wroteConfig = true;
  writeFileSync(
    configPath,
    JSON.stringify({
      is_first_start: true,
      "onboarding.dismissed.v1": true,
      hotkey_conflict: JSON.stringify({ ignore: true }),
      ...config,
    }),
  );

  // A spec file run after another in the same worker shares this module: start from nothing.
  output = "";
  program = wine([exe]);
  program.stdout!.on("data", (chunk) => (output += chunk));
  program.stderr!.on("data", (chunk) => (output += chunk));
  const listening = /devhost listening on (http:\/\/127\.0\.0\.1:\d+)\/ master=([0-9a-f]{64})/;
  await expect.poll(() => listening.test(output), { timeout: 90_000 }).toBe(true);
  [, devhost.origin, devhost.master] = listening.exec(output)!;
  await expect.poll(() => /启动成功 version=/.test(output), { timeout: 60_000 }).toBe(true);
}

/** The program's exit code once it has ended; null when it has not within the time. */
export function programExit(timeoutMs: number): Promise<number | null> {
  const running = program;
  if (!running) return Promise.resolve(null);
  if (running.exitCode !== null) return Promise.resolve(running.exitCode);
  return new Promise((done) => {
    const timer = setTimeout(() => done(null), timeoutMs);
    running.on("exit", (code) => {
      clearTimeout(timer);
      done(code);
    });
  });
}

/**
 * Removes a file of the prefix, which other Wine tests share, for the tests of one spec; the
 * function returned puts back what was there.
 */
export function setAside(file: string): () => void {
  const previous = existsSync(file) ? readFileSync(file, "utf8") : undefined;
  rmSync(file, { force: true });
  return () => {
    if (previous === undefined) rmSync(file, { force: true });
    else writeFileSync(file, previous);
  };
}

/** Everything the running program has printed so far (its log lines among it). */
export function programOutput(): string {
  return output;
}

export function stopDesktop(): void {
  spawnSync("wine", ["taskkill", "/F", "/IM", "tamberlo-desktop.exe"], { env, stdio: "ignore", timeout: 30_000 });
  if (program?.pid) {
    try {
      process.kill(-program.pid);
    } catch {
      // already gone
    }
  }
  // Killing the program's process group takes Wine's desktop process, which holds the tray, with
  // it: the next program could not add its tray icon. The next start begins a fresh Wine session.
  spawnSync(join(root, "scripts/wine-stop"), { env, stdio: "ignore", timeout: 60_000 });
  if (wroteConfig) {
    if (previousConfig === undefined) rmSync(configPath, { force: true });
    else writeFileSync(configPath, previousConfig);
  }
}

export async function windows(): Promise<Window[]> {
  const response = await fetch(`${devhost.origin}/__devhost/windows`, { headers: { "X-Devhost-Master": devhost.master } });
  expect(response.status).toBe(200);
  return (await response.json()) as Window[];
}

export async function windowOf(label: string): Promise<Window | undefined> {
  return (await windows()).find((w) => w.label === label);
}

/** Opens the settings window by a second launch of the program when it is not open yet. */
export async function openSettingsWindow(): Promise<Window> {
  if (!(await windowOf("settings"))) {
    const second = wine([exe]);
    let said = "";
    second.stdout?.on("data", (chunk) => (said += chunk));
    second.stderr?.on("data", (chunk) => (said += chunk));
    const code = await new Promise<number | null>((done) => second.on("close", done));
    expect(code, `the second launch, which hands its start to the running program, said:\n${said}`).toBe(0);
  }
  await expect.poll(async () => Boolean(await windowOf("settings")), { timeout: 30_000 }).toBe(true);
  return (await windowOf("settings"))!;
}

/** Loads the settings window's page at one of its routes in `page` (its token, another path). */
export async function gotoSettingsRoute(page: Page, route: string): Promise<void> {
  const url = new URL((await openSettingsWindow()).url);
  url.pathname = route;
  await page.goto(url.toString());
}

export type Reply = { kind: string; id: number; ok: boolean; value?: unknown; error?: string };

/** Makes one page call from the page loaded in `page`, as the page protocol carries it. */
export function invokeFrom(page: Page, token: string, id: number, cmd: string, payload: unknown = {}): Promise<Reply> {
  return page.evaluate(
    async ({ token, id, cmd, payload }) => {
      const response = await fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
        body: JSON.stringify({ kind: "invoke", id, cmd, payload }),
      });
      return (await response.json()) as Reply;
    },
    { token, id, cmd, payload },
  );
}

/** A first cursor call, repeated while the overlay program has not connected yet (a moment after start-up). */
export async function whenCursorConnected(_page: Page, call: () => Promise<Reply>): Promise<Reply> {
  let reply: Reply | undefined;
  await expect
    .poll(async () => {
      reply = await call();
      return !reply.ok && /has not connected yet/.test(reply.error ?? "");
    }, { message: "the overlay program connected", timeout: 60_000, intervals: [1000] })
    .toBe(false);
  return reply!;
}

/** Page calls as the window would make them, sent from here: its page never loads, so nothing it
 * does on load (an update check that closes its window, say) runs meanwhile. */
export function callerOf(window: Window): (cmd: string, payload?: unknown) => Promise<Reply> {
  const token = new URL(window.url).searchParams.get("devhost_token")!;
  let id = 20_000;
  return async (cmd, payload = {}) => {
    const response = await fetch(`${devhost.origin}/__ipc/invoke`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
      body: JSON.stringify({ kind: "invoke", id: ++id, cmd, payload }),
    });
    return (await response.json()) as Reply;
  };
}

/** Loads a window's page in a tab and returns a way to make page calls from it. */
export async function pageInvoker(page: Page, window: Window): Promise<(cmd: string, payload?: unknown) => Promise<Reply>> {
  await page.goto(window.url);
  const token = new URL(window.url).searchParams.get("devhost_token")!;
  let id = 10_000;
  return (cmd, payload = {}) => invokeFrom(page, token, ++id, cmd, payload);
}

export type Frame = { kind: string; event?: string; payload?: unknown; target?: string };

/** Reads the event stream of the window whose token the page holds, keeping every message in the page. */
export async function recordEvents(page: Page, token: string): Promise<void> {
  await page.evaluate(async (token) => {
    const w = window as unknown as { __frames: Frame[] };
    w.__frames = [];
    const response = await fetch("/__ipc/events", { headers: { "X-Devhost-Token": token } });
    const reader = response.body!.pipeThrough(new TextDecoderStream()).getReader();
    void (async () => {
      let text = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        text = (text + value).replace(/\r\n?/g, "\n");
        let end: number;
        while ((end = text.indexOf("\n\n")) >= 0) {
          const data = text
            .slice(0, end)
            .split("\n")
            .filter((line) => line.startsWith("data:"))
            .map((line) => line.replace(/^data: ?/, ""))
            .join("\n");
          text = text.slice(end + 2);
          if (data) w.__frames.push(JSON.parse(data));
        }
      }
    })();
  }, token);
}

/** The recorded messages of one event, in arrival order. */
export function recordedFrames(page: Page, event: string): Promise<Frame[]> {
  return page.evaluate((event) => (window as unknown as { __frames: Frame[] }).__frames.filter((f) => f.event === event), event);
}

const logFolder = join(prefix, "drive_c/users", user, "AppData/Local/com.dervaniapp.desktop/logs");

/** What the cursor overlay programs have logged so far (their own log files). */
export function overlayLog(): string {
  if (!existsSync(logFolder)) return "";
  return readdirSync(logFolder)
    .filter((n) => n.startsWith("tamberlo-topcursor") || n.startsWith("tamberlo-cursor"))
    .map((n) => readFileSync(join(logFolder, n), "utf8"))
    .join("\n");
}

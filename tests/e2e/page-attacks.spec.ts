import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  appData,
  appDataOnWindows,
  env,
  invokeFrom,
  openSettingsWindow,
  startDesktop,
  stopDesktop,
  wine,
  windowOf,
  type Reply,
  type Window,
} from "./desktop-program";
import { markerProgram } from "./marker-program";

// What a hostile page could try through the shell's plug-ins and the application's commands:
// tamberlo-desktop.exe under Wine with the development host, its pages loaded in Chromium.

let nextId = 5000;

async function pageOf(page: Page, window: Window): Promise<{ page: Page; invoke: (cmd: string, payload?: unknown) => Promise<Reply> }> {
  await page.goto(window.url);
  const token = new URL(window.url).searchParams.get("devhost_token")!;
  return { page, invoke: (cmd: string, payload: unknown = {}) => invokeFrom(page, token, ++nextId, cmd, payload) };
}

async function settingsPage(page: Page) {
  return pageOf(page, await openSettingsWindow());
}

function running(image: string): boolean {
  const found = spawnSync("pgrep", ["-fi", image], { encoding: "utf8" });
  return found.stdout.trim().length > 0;
}

test.beforeAll(async () => {
  test.setTimeout(120_000);
  await startDesktop();
});

test.afterAll(stopDesktop);

test("a program a page writes is never run: not by its name without extension, not as a script", async ({ page }) => {
  const settings = await settingsPage(page);
  const program = markerProgram();

  // The marker works: the same program started directly leaves its mark.
  writeFileSync(join(appData, "probe.exe"), program);
  rmSync(join(appData, "probe.exe.ran"), { force: true });
  const probe = wine([join(appData, "probe.exe")]);
  await new Promise((done) => probe.on("exit", done));
  await expect.poll(() => existsSync(join(appData, "probe.exe.ran")), { timeout: 20_000 }).toBe(true);
  rmSync(join(appData, "probe.exe"), { force: true });
  rmSync(join(appData, "probe.exe.ran"), { force: true });

  rmSync(join(appData, "tool.exe.ran"), { force: true });
  const write = await settings.invoke("plugin:fs|write_file", {
    path: `${appDataOnWindows}\\tool.exe`,
    data: program.toString("base64"),
  });
  expect(write).toMatchObject({ ok: true });
  for (const target of [`${appDataOnWindows}\\tool`, `${appDataOnWindows}\\tool.exe`, `${appDataOnWindows}\\TOOL`]) {
    expect(await settings.invoke("plugin:shell|open", { path: target })).toMatchObject({
      ok: false,
      error: `not allowed to open: ${target}`,
    });
  }

  expect(await settings.invoke("plugin:fs|write_text_file", { path: `${appDataOnWindows}\\x.bat`, data: "echo ran > x.bat.ran\r\n" })).toMatchObject({
    ok: true,
  });
  for (const target of [`${appDataOnWindows}\\x.bat`, `${appDataOnWindows}\\x`]) {
    expect(await settings.invoke("plugin:shell|open", { path: target })).toMatchObject({
      ok: false,
      error: `not allowed to open: ${target}`,
    });
  }
  // Long enough for a started program to have written its mark.
  await page.waitForTimeout(3_000);
  expect(existsSync(join(appData, "tool.exe.ran"))).toBe(false);
  expect(existsSync(join(appData, "x.bat.ran"))).toBe(false);
  for (const name of ["tool.exe", "x.bat"]) rmSync(join(appData, name), { force: true });
});

test("open_toolbar_bookmark refuses every target and starts nothing", async ({ page, context }) => {
  const settings = await settingsPage(page);
  if (!(await windowOf("update"))) expect(await settings.invoke("open_update_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 15_000 }).toBe(true);
  const update = await pageOf(await context.newPage(), (await windowOf("update"))!);
  const calc = "C:\\Windows\\System32\\calc.exe";
  expect(running("calc.exe")).toBe(false);
  for (const caller of [settings, update]) {
    for (const target of [calc, `${appDataOnWindows}\\x.bat`, "https://example.com/"]) {
      expect(await caller.invoke("open_toolbar_bookmark", { target })).toMatchObject({
        ok: false,
        error: `failed to open target: ${target}`,
      });
    }
  }
  await page.waitForTimeout(3_000);
  expect(running("calc.exe")).toBe(false);
});

test("a recursive remove takes a link made on the Linux side away and leaves its outside folder whole", async ({ page }) => {
  const settings = await settingsPage(page);
  const outside = join(env.WINEPREFIX!, "drive_c/tamberlo-e2e-outside");
  rmSync(outside, { recursive: true, force: true });
  mkdirSync(join(outside, "docs/deeper"), { recursive: true });
  writeFileSync(join(outside, "docs/deeper/keep.txt"), "keep");
  writeFileSync(join(outside, "secret.txt"), "secret");
  const cache = join(appData, "e2e-cache");
  rmSync(cache, { recursive: true, force: true });
  mkdirSync(join(cache, "real"), { recursive: true });
  writeFileSync(join(cache, "real/a.txt"), "a");
  symlinkSync(join(outside, "docs"), join(cache, "docs"));
  symlinkSync(join(outside, "docs"), join(cache, "real/nested"));
  symlinkSync(join(outside, "secret.txt"), join(cache, "secret.txt"));

  const removed = await settings.invoke("plugin:fs|remove", { path: `${appDataOnWindows}\\e2e-cache`, options: { recursive: true } });
  console.log(`recursive remove through links answered ${JSON.stringify(removed)}`);
  expect(readFileSync(join(outside, "docs/deeper/keep.txt"), "utf8")).toBe("keep");
  expect(readFileSync(join(outside, "secret.txt"), "utf8")).toBe("secret");
  // Windows removes a link itself. Wine opens what a Unix link leads to, whatever it is asked, so
  // there the link is refused rather than removed through it; the rest of the tree may be gone.
  if (!removed.ok) expect(removed.error).toMatch(/^cannot remove the link .*e2e-cache\\.*: the system would remove what it leads to$/);
  else expect(existsSync(cache)).toBe(false);
  rmSync(cache, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

test("Config.Json is the very store of config.json", async ({ page }) => {
  const settings = await settingsPage(page);
  const lower = await settings.invoke("plugin:store|load", { path: "config.json" });
  const mixed = await settings.invoke("plugin:store|load", { path: "Config.Json" });
  expect(lower).toMatchObject({ ok: true });
  expect(mixed).toMatchObject({ ok: true, value: lower.value });
  expect(await settings.invoke("plugin:store|set", { rid: mixed.value, key: "e2e_probe", value: 42 })).toMatchObject({ ok: true });
  expect(await settings.invoke("plugin:store|get", { rid: lower.value, key: "e2e_probe" })).toMatchObject({ ok: true, value: [42, true] });
  expect(await settings.invoke("plugin:store|delete", { rid: lower.value, key: "e2e_probe" })).toMatchObject({ ok: true });
  for (const [path, error] of [
    ["hotkeys.json", "pages cannot open the store hotkeys.json"],
    ["CONFIG~1.JSO", "store name is a short form of another name: CONFIG~1.JSO"],
    ["config.json.tmp", "store name does not end in .json: config.json.tmp"],
  ]) {
    expect(await settings.invoke("plugin:store|load", { path })).toMatchObject({ ok: false, error });
  }
});

test("a join of a million parts is refused at once and holds up no other call", async ({ page }) => {
  await settingsPage(page);
  const timings = await page.evaluate(
    async ({ token }) => {
      // The bodies are made before the clock starts: only the program's answer is timed.
      const body = (id: number, cmd: string, payload: unknown) => JSON.stringify({ kind: "invoke", id, cmd, payload });
      const million = body(9001, "plugin:path|join", { paths: Array.from({ length: 1_000_000 }, () => "a") });
      const small = body(9002, "plugin:path|basename", { path: "C:\\a\\b.txt" });
      const send = (text: string) =>
        fetch("/__ipc/invoke", { method: "POST", headers: { "Content-Type": "application/json", "X-Devhost-Token": token }, body: text }).then(
          (r) => r.json(),
        );
      const start = performance.now();
      let joinMs = 0;
      let otherMs = 0;
      const join = send(million).then((reply) => {
        joinMs = performance.now() - start;
        return reply;
      });
      const other = send(small).then((reply) => {
        otherMs = performance.now() - start;
        return reply;
      });
      const [joinReply, otherReply] = await Promise.all([join, other]);
      return { joinReply, otherReply, joinMs, otherMs };
    },
    { token: new URL(page.url()).searchParams.get("devhost_token")! },
  );
  console.log(`million-part join answered in ${Math.round(timings.joinMs)} ms, the call made meanwhile in ${Math.round(timings.otherMs)} ms`);
  expect(timings.joinReply).toMatchObject({ ok: false, error: "invalid args `paths` for command `join`: more than 1024 parts" });
  expect(timings.otherReply).toMatchObject({ ok: true, value: "b.txt" });
});

test("a link with target _blank asks the native opener and opens no window of its own", async ({ page, context }) => {
  await settingsPage(page);
  const asked: unknown[] = [];
  // The opener's answer is given here, so the test starts no browser on the machine.
  await page.route("**/__ipc/invoke", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    if (body.cmd !== "plugin:shell|open") return route.continue();
    asked.push(body.payload);
    await route.fulfill({ contentType: "application/json", body: JSON.stringify({ kind: "reply", id: body.id, ok: true, value: null }) });
  });
  const popups: Page[] = [];
  context.on("page", (p) => popups.push(p));
  await page.evaluate(() => {
    const a = document.createElement("a");
    a.href = "https://example.com/help";
    a.target = "_blank";
    a.id = "e2e-blank";
    a.textContent = "help";
    document.body.append(a);
    // A window of its own comes from the click's default action or from window.open: the last
    // listener of the click sees whether the first was stopped, and every window.open is counted.
    const w = window as unknown as { __opened: number; __clickPrevented?: boolean };
    w.__opened = 0;
    const open = window.open.bind(window);
    window.open = (...args: Parameters<typeof window.open>) => (++w.__opened, open(...args));
    window.addEventListener("click", (e) => (w.__clickPrevented = e.defaultPrevented));
  });
  await page.click("#e2e-blank");
  await expect.poll(() => asked, { timeout: 10_000 }).toEqual([{ path: "https://example.com/help" }]);
  expect(await page.evaluate(() => (window as unknown as { __clickPrevented?: boolean }).__clickPrevented)).toBe(true);
  expect(await page.evaluate(() => (window as unknown as { __opened: number }).__opened)).toBe(0);
  expect(popups).toEqual([]);
});

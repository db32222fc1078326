import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, appDataOnWindows, devhost, env, openSettingsWindow, pageInvoker, root, startDesktop, stopDesktop, whenCursorConnected, windows } from "./desktop-program";

// tamberlo-desktop.exe under Wine with the development host: the settings window's page is loaded
// in Chromium from the program itself, and talks to it over the page protocol.

async function drive(what: "emit" | "eval", body: unknown): Promise<void> {
  const response = await fetch(`${devhost.origin}/__devhost/${what}`, {
    method: "POST",
    headers: { "X-Devhost-Master": devhost.master, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  expect(response.status).toBe(200);
}

test.beforeAll(async () => {
  test.setTimeout(120_000);
  await startDesktop();
});

test.afterAll(stopDesktop);

test("a second launch opens the settings window, whose page talks to the program over the devhost", async ({ page }) => {
  expect((await windows()).map((w) => w.label)).not.toContain("settings");
  const settings = await openSettingsWindow();
  const url = new URL(settings.url);
  expect(url.pathname).toBe("/settings");
  const token = url.searchParams.get("devhost_token")!;
  expect(token).toMatch(/^[0-9a-f]{64}$/);

  // The page and its script chunks come from the program, under its policy.
  const served: string[] = [];
  page.on("response", (r) => served.push(`${r.status()} ${new URL(r.url()).pathname}`));
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  // The page's transport opens its event stream once it runs.
  const streamOpened = page.waitForRequest((r) => r.url().endsWith("/__ipc/events"));
  const document = await page.goto(settings.url);
  expect(document!.status()).toBe(200);
  expect(document!.headers()["content-security-policy"]).toContain("script-src 'self'");
  expect((await streamOpened).headers()["x-devhost-token"]).toBe(token);
  expect(served.some((s) => /^200 \/assets\/index-.*\.js$/.test(s))).toBe(true);
  expect(errors).toEqual([]);

  // A page call, answered by the program with a reply for that call: open_update_window opens the
  // update window. Until the command layer is installed, every call is answered with its refusal.
  const reply = await page.evaluate(async (token) => {
    const response = await fetch("/__ipc/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
      body: JSON.stringify({ kind: "invoke", id: 41, cmd: "open_update_window", payload: {} }),
    });
    return { status: response.status, body: await response.json() };
  }, token);
  expect(reply.status).toBe(200);
  expect(reply.body).toEqual({ kind: "reply", id: 41, ok: true, value: null });
  await expect.poll(async () => (await windows()).map((w) => w.label).sort(), { timeout: 15_000 }).toEqual(["canvas", "floating_ball_context_menu", "settings", "toolbar", "update"]);

  // A native script reaches the page through the page's own transport.
  await drive("eval", { label: "settings", script: "document.title = 'evaluated natively'" });
  await expect(page).toHaveTitle("evaluated natively");

  // A native event reaches the window's event stream, addressed to it.
  const received = page.evaluate(async (token) => {
    const response = await fetch("/__ipc/events", { headers: { "X-Devhost-Token": token } });
    // The host answers a stream's headers once it has taken the stream in.
    (window as unknown as { __streamOpen: boolean }).__streamOpen = true;
    const reader = response.body!.pipeThrough(new TextDecoderStream()).getReader();
    let text = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return text;
      text += value;
      const frame = text.split("\n\n").find((f) => f.includes('"e2e-ping"'));
      if (frame) {
        reader.cancel();
        return JSON.parse(frame.replace(/^data: /, ""));
      }
    }
  }, token);
  // A window is sent only the events its page listens to.
  await page.evaluate(async (token) => {
    await fetch("/__ipc/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
      body: JSON.stringify({ kind: "invoke", id: 42, cmd: "plugin:event|listen", payload: { event: "e2e-ping", handler: 1 } }),
    });
  }, token);
  await page.waitForFunction(() => (window as unknown as { __streamOpen?: boolean }).__streamOpen === true);
  await drive("emit", { event: "e2e-ping", payload: { n: 7 }, label: "settings" });
  expect(await received).toEqual({ kind: "event", event: "e2e-ping", payload: { n: 7 }, target: "settings" });

  // Calls without the window's token are refused and never reach the command layer.
  const refused = await page.evaluate(
    async ({ token }) => {
      const call = (headers: Record<string, string>) =>
        fetch("/__ipc/invoke", {
          method: "POST",
          headers: { "Content-Type": "application/json", ...headers },
          body: JSON.stringify({ kind: "invoke", id: 1, cmd: "roundtrip_probe", payload: {} }),
        }).then((r) => r.status);
      const forged = token.slice(0, -1) + (token.endsWith("0") ? "1" : "0");
      return [await call({}), await call({ "X-Devhost-Token": forged }), await call({ "X-Devhost-Token": "" })];
    },
    { token },
  );
  expect(refused).toEqual([403, 403, 403]);
  const stream = await fetch(`${devhost.origin}/__ipc/events`, { headers: { "X-Devhost-Token": "forged" } });
  expect(stream.status).toBe(403);
  const list = await fetch(`${devhost.origin}/__devhost/windows`, { headers: { "X-Devhost-Master": token } });
  expect(list.status).toBe(403);
});

test("invoke round trip from the page, median over 1000 calls", async ({ page }) => {
  const settings = await openSettingsWindow();
  await page.goto(settings.url);
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  const result = await page.evaluate(async (token) => {
    const times: number[] = [];
    let answered = 0;
    for (let id = 1; id <= 1000; id++) {
      const start = performance.now();
      const response = await fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
        body: JSON.stringify({ kind: "invoke", id, cmd: "roundtrip_probe", payload: {} }),
      });
      const reply = await response.json();
      times.push(performance.now() - start);
      if (reply.kind === "reply" && reply.id === id) answered++;
    }
    times.sort((a, b) => a - b);
    return { answered, median: times[500], p90: times[900], max: times[999] };
  }, token);
  expect(result.answered).toBe(1000);
  const line = `devhost invoke round trip over 1000 calls: median ${result.median.toFixed(2)} ms, p90 ${result.p90.toFixed(2)} ms, max ${result.max.toFixed(2)} ms`;
  console.log(line);
  mkdirSync(join(root, "build/e2e"), { recursive: true });
  writeFileSync(join(root, "build/e2e/devhost-roundtrip.txt"), line + "\n");
});

// A page call from the settings window, answered by the program.
async function settingsInvoker(page: import("@playwright/test").Page) {
  return pageInvoker(page, await openSettingsWindow());
}

// A plain red skin image, as a skin record with Windows paths.
function redSkin() {
  // Inside the application's data folder: the cursor side refuses skin paths anywhere else.
  const folder = join(appData, "skins", "e2e");
  mkdirSync(folder, { recursive: true });
  const image = join(folder, "arrow.png");
  expect(spawnSync("convert", ["-size", "64x64", "xc:#ff0000", `png32:${image}`]).status).toBe(0);
  const windowsPath = (path: string) => appDataOnWindows + path.slice(appData.length).replace(/\//g, "\\");
  return {
    folder,
    windowsPath,
    skin: { encrypted: false, normal: windowsPath(image), left: windowsPath(image), right: windowsPath(image), offset_x: 0, offset_y: 0, size: 2000 },
  };
}

// Red pixels on the X display the program draws on (the overlay's opacity darkens them a little).
function redPixelsOnScreen(): number {
  const display = spawnSync("bash", ["-c", 'source "$1/scripts/lib/wine-env.sh" && tamberlo_ensure_display && echo "$DISPLAY"', "-", root], { env, encoding: "utf8" });
  const shot = join(root, "build/e2e/screen.png");
  const taken = spawnSync("import", ["-window", "root", shot], { env: { ...env, DISPLAY: display.stdout.trim() } });
  expect(taken.status).toBe(0);
  const counted = spawnSync("convert", [shot, "-fuzz", "15%", "-fill", "black", "+opaque", "#ff0000", "-fill", "white", "-opaque", "#ff0000", "-format", "%[fx:mean*w*h]", "info:"], { encoding: "utf8" });
  return Math.round(Number(counted.stdout));
}

test("a page's skin is drawn by the overlay program in its size, and removed again", async ({ page }) => {
  test.setTimeout(120_000);
  const invoke = await settingsInvoker(page);
  const { skin } = redSkin();
  expect(redPixelsOnScreen()).toBe(0);
  // The overlay program connects a moment after start-up; until then the cursor side says so.
  expect(await whenCursorConnected(page, () => invoke("set_skin_size", { size: 96 }))).toMatchObject({ ok: true });
  // Wine reports the system pointer hidden while none of our windows has focus.
  expect(await invoke("set_skin_always_visible", { visible: true })).toMatchObject({ ok: true });
  expect(await invoke("set_skin", { data: skin })).toMatchObject({ ok: true });
  // A square of the skin's size: scaling may soften its rim, never make it larger.
  const square = (side: number) => () => {
    const n = redPixelsOnScreen();
    return n > 0.8 * side * side && n <= side * side ? side : n;
  };
  await expect.poll(square(96), { timeout: 15_000 }).toBe(96);
  expect(await invoke("set_skin_size", { size: 48 })).toMatchObject({ ok: true });
  await expect.poll(square(48), { timeout: 15_000 }).toBe(48);
  expect(await invoke("set_skin", { data: null })).toMatchObject({ ok: true });
  await expect.poll(redPixelsOnScreen, { timeout: 15_000 }).toBe(0);
  expect(await invoke("set_skin_always_visible", { visible: false })).toMatchObject({ ok: true });
});

test("in Windows cursor mode a page's skin is applied by the overlay program before the call answers", async ({ page }) => {
  test.setTimeout(120_000);
  const invoke = await settingsInvoker(page);
  const { skin, folder, windowsPath } = redSkin();

  // The overlay program connects a moment after start-up; until then the cursor side says so.
  const entered = await whenCursorConnected(page, () => invoke("set_native_cursor_mode", { enabled: true, data: skin, size: 48 }));
  expect(entered).toMatchObject({ ok: true });

  // Answered only once the overlay program has built and applied the Windows cursors.
  expect(await invoke("set_skin", { data: skin, waitForNative: true })).toMatchObject({ ok: true, value: null });
  const missing = { ...skin, normal: windowsPath(join(folder, "missing.png")) };
  const refused = await invoke("set_skin", { data: missing, waitForNative: true });
  // The overlay program's own refusal, carried back over the pipe.
  expect(refused).toMatchObject({ ok: false, error: expect.stringMatching(/^Could not prepare the system cursor skin: /) });

  expect(await invoke("set_native_cursor_mode", { enabled: false, data: null, size: 48 })).toMatchObject({ ok: true });
});

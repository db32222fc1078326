import { expect, test, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import {
  appDataOnWindows,
  configPath,
  invokeFrom,
  openSettingsWindow,
  recordEvents,
  recordedFrames,
  startDesktop,
  stopDesktop,
  windowOf,
  type Frame,
  type Reply,
  type Window,
} from "./desktop-program";

// The shell's plug-in commands as pages call them: tamberlo-desktop.exe under Wine with the
// development host, its settings and update pages loaded in Chromium.

// One window's page, loaded in its own tab, with the page protocol at hand.
class WindowPage {
  private nextId = 1000;
  constructor(
    readonly page: Page,
    readonly label: string,
    readonly token: string,
  ) {}

  static async open(page: Page, window: Window): Promise<WindowPage> {
    await page.goto(window.url);
    return new WindowPage(page, window.label, new URL(window.url).searchParams.get("devhost_token")!);
  }

  invoke(cmd: string, payload: unknown = {}): Promise<Reply> {
    return invokeFrom(this.page, this.token, ++this.nextId, cmd, payload);
  }

  async value(cmd: string, payload: unknown = {}): Promise<unknown> {
    const reply = await this.invoke(cmd, payload);
    expect(reply, `${cmd} from ${this.label}`).toMatchObject({ ok: true });
    return reply.value;
  }

  // Reads this window's event stream in the page from now on, keeping every message.
  record(): Promise<void> {
    return recordEvents(this.page, this.token);
  }

  frames(event: string): Promise<Frame[]> {
    return recordedFrames(this.page, event);
  }
}

// The settings window (a second launch opens it) and the update window (opened from the settings page).
async function settingsAndUpdate(page: Page, other: Page): Promise<[WindowPage, WindowPage]> {
  const settings = await WindowPage.open(page, await openSettingsWindow());
  if (!(await windowOf("update"))) expect(await settings.value("open_update_window")).toBeNull();
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 15_000 }).toBe(true);
  const update = await WindowPage.open(other, (await windowOf("update"))!);
  return [settings, update];
}

test.beforeAll(async () => {
  test.setTimeout(120_000);
  await startDesktop();
});

test.afterAll(stopDesktop);

test("an event one window's page emits reaches the page of another window that listens, and no other", async ({ page, context }) => {
  const [settings, update] = await settingsAndUpdate(page, await context.newPage());
  await settings.record();
  await update.record();
  const id = await update.value("plugin:event|listen", { event: "e2e-cross", handler: 1 });
  expect(typeof id).toBe("number");

  expect(await settings.value("plugin:event|emit", { event: "e2e-cross", payload: { n: 1 } })).toBeNull();
  expect(await settings.value("plugin:event|emit_to", { target: "update", event: "e2e-cross", payload: { n: 2 } })).toBeNull();
  // Addressed to a window whose page does not listen: not delivered.
  expect(await update.value("plugin:event|emit_to", { target: "settings", event: "e2e-cross", payload: { n: 3 } })).toBeNull();
  await expect.poll(() => update.frames("e2e-cross"), { timeout: 10_000 }).toEqual([
    { kind: "event", event: "e2e-cross", payload: { n: 1 } },
    { kind: "event", event: "e2e-cross", payload: { n: 2 }, target: "update" },
  ]);

  // Once it unlistens, the update page hears nothing more: an event emitted after it, which both
  // pages listen to, reaches each page's stream after where the unheard one would have been.
  expect(await update.value("plugin:event|unlisten", { event: "e2e-cross", eventId: id })).toBeNull();
  expect(await update.value("plugin:event|listen", { event: "e2e-after", handler: 2 })).toEqual(expect.any(Number));
  expect(await settings.value("plugin:event|listen", { event: "e2e-after", handler: 2 })).toEqual(expect.any(Number));
  expect(await settings.value("plugin:event|emit", { event: "e2e-cross", payload: { n: 4 } })).toBeNull();
  expect(await settings.value("plugin:event|emit", { event: "e2e-after", payload: { n: 5 } })).toBeNull();
  for (const p of [update, settings]) await expect.poll(() => p.frames("e2e-after"), { timeout: 10_000 }).toHaveLength(1);
  expect(await update.frames("e2e-cross")).toHaveLength(2);
  expect(await settings.frames("e2e-cross")).toEqual([]);

  const refused = await settings.invoke("plugin:event|emit", { event: "bad name" });
  expect(refused).toMatchObject({ ok: false, error: "invalid event name: bad name" });
});

test("the settings page reads and writes config.json through the store plug-in, and a save is on disk", async ({ page, context }) => {
  const [settings, update] = await settingsAndUpdate(page, await context.newPage());
  await update.record();
  expect(await update.value("plugin:event|listen", { event: "store://change", handler: 2 })).toEqual(expect.any(Number));

  const rid = await settings.value("plugin:store|load", { path: "config.json" });
  expect(typeof rid).toBe("number");
  // Every page and the native side share one store per file.
  expect(await update.value("plugin:store|load", { path: "config.json" })).toBe(rid);
  expect(await settings.value("plugin:store|get_store", { path: "config.json" })).toBe(rid);
  // Read from the file the program started with.
  expect(await settings.value("plugin:store|get", { rid, key: "onboarding.dismissed.v1" })).toEqual([true, true]);
  expect(await settings.value("plugin:store|get", { rid, key: "e2e.missing" })).toEqual([null, false]);

  expect(await settings.value("plugin:store|set", { rid, key: "lang", value: "en" })).toBeNull();
  expect(await settings.value("plugin:store|set", { rid, key: "e2e.record", value: JSON.stringify({ a: 1 }) })).toBeNull();
  expect(await settings.value("plugin:store|save", { rid })).toBeNull();
  const onDisk = JSON.parse(readFileSync(configPath, "utf8"));
  expect(onDisk).toMatchObject({ lang: "en", "e2e.record": '{"a":1}', "onboarding.dismissed.v1": true });

  // The other window's page was told of the change.
  await expect
    .poll(async () => (await update.frames("store://change")).map((f) => f.payload), { timeout: 10_000 })
    .toContainEqual({ path: "config.json", resourceId: rid, key: "lang", value: "en", exists: true });

  expect(await settings.invoke("plugin:store|load", { path: "..\\config.json" })).toMatchObject({
    ok: false,
    error: "store name is not a plain file name: ..\\config.json",
  });
  expect(await settings.invoke("plugin:store|get", { rid: 9999, key: "lang" })).toMatchObject({
    ok: false,
    error: "resource id 9999 is invalid",
  });
  expect(await settings.value("plugin:store|delete", { rid, key: "e2e.record" })).toBe(true);
  expect(await settings.value("plugin:store|save", { rid })).toBeNull();
  expect(JSON.parse(readFileSync(configPath, "utf8"))).not.toHaveProperty(["e2e.record"]);
});

test("a page's file read outside the file-system scope is refused", async ({ page, context }) => {
  const [settings] = await settingsAndUpdate(page, await context.newPage());
  const outside = "C:\\windows\\win.ini";
  expect(await settings.invoke("plugin:fs|read_text_file", { path: outside })).toMatchObject({
    ok: false,
    error: `forbidden path: ${outside}`,
  });
  // The application's own data folder is inside it.
  expect(await settings.value("plugin:fs|read_text_file", { path: `${appDataOnWindows}\\config.json` })).toContain(
    '"onboarding.dismissed.v1"',
  );
});

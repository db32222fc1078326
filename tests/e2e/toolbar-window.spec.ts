import { expect, test, type Page } from "@playwright/test";
import { existsSync, readFileSync } from "node:fs";
import { callerOf, pageInvoker, programOutput, windowOf, type Reply } from "./desktop-program";
import { probe, startWithoutToolbarStore, stopAndRestoreToolbarStore, storePath, toolbarInfo } from "./toolbar-probe";

// The floating toolbar of tamberlo-desktop.exe under Wine: the native window read and poked by a
// probe program, the page commands sent from the toolbar's own page in Chromium.

const info = toolbarInfo;

function storedToolbar(): Record<string, unknown> {
  return existsSync(storePath) ? (JSON.parse(readFileSync(storePath, "utf8")) as Record<string, unknown>) : {};
}

test.beforeAll(async () => {
  test.setTimeout(180_000);
  await startWithoutToolbarStore();
});

test.afterAll(stopAndRestoreToolbarStore);

async function toolbarPage(page: Page): Promise<(cmd: string, payload?: unknown) => Promise<Reply>> {
  const toolbar = await windowOf("toolbar");
  expect(toolbar).toBeTruthy();
  const invoke = await pageInvoker(page, toolbar!);
  await page.evaluate(() => {
    const seen: unknown[] = [];
    (window as unknown as { __expanded: unknown[] }).__expanded = seen;
    window.addEventListener("toolbar-expanded-changed", (e) => seen.push((e as CustomEvent).detail));
  });
  return invoke;
}

test("without toolbar.json the toolbar is a 70 × 70 top-most ball 107 px from the monitor's right edge, outside the taskbar", () => {
  const w = info();
  expect([w.width, w.height]).toEqual([70, 70]);
  expect(w.monitor.x + w.monitor.width - w.x).toBe(107);
  expect(w.monitor.y + w.monitor.height - w.y).toBe(107);
  expect(w).toMatchObject({ visible: true, topmost: true, toolwindow: true, appwindow: false, layered: true });
  expect(programOutput()).toContain("open_toolbar_protected: false");
});

test("set_toolbar_expanded makes the bar around the ball's centre and back, and the page follows", async ({ page }) => {
  const invoke = await toolbarPage(page);
  const ball = info();
  const centre = { x: ball.x + 35, y: ball.y + 35 };
  expect(await invoke("get_toolbar_expanded")).toMatchObject({ ok: true, value: false });

  expect(await invoke("set_toolbar_expanded", { expanded: true })).toMatchObject({ ok: true });
  const bar = info();
  // The horizontal double-line bar at display scale 1, ball scale 0.8: 403 × 160, ball at (365, 93).
  expect([bar.width, bar.height]).toEqual([403, 160]);
  expect([bar.x + 365, bar.y + 93]).toEqual([centre.x, centre.y]);
  expect(await invoke("get_toolbar_expanded")).toMatchObject({ ok: true, value: true });

  expect(await invoke("set_toolbar_expanded", { expanded: false })).toMatchObject({ ok: true });
  const back = info();
  expect([back.x, back.y, back.width, back.height]).toEqual([ball.x, ball.y, 70, 70]);
  expect(await invoke("get_toolbar_expanded")).toMatchObject({ ok: true, value: false });
  // The collapsed state the window was built with can reach the page after it loaded (a loaded
  // machine delivers it late): what the page heard from the first expansion on.
  const heard = () => page.evaluate(() => (window as unknown as { __expanded: unknown[] }).__expanded);
  await expect.poll(async () => (await heard()).slice(Math.max(0, (await heard()).indexOf(true))), { timeout: 10_000 }).toEqual([true, false]);
  const before = await heard();
  expect(before.slice(0, before.indexOf(true)).every((v) => v === false), JSON.stringify(before)).toBe(true);

  // Timing: the command's answer comes once the window has its new rectangle.
  const took: number[] = [];
  for (let i = 0; i < 20; i++) {
    const started = performance.now();
    expect((await invoke("set_toolbar_expanded", { expanded: i % 2 === 0 })).ok).toBe(true);
    took.push(performance.now() - started);
  }
  const after = info();
  expect([after.x, after.y, after.width, after.height]).toEqual([ball.x, ball.y, 70, 70]);
  took.sort((a, b) => a - b);
  console.log(`expand/collapse command to new rectangle: median ${took[10].toFixed(1)} ms, p95 ${took[18].toFixed(1)} ms`);
});

test("visible false hides the toolbar and stores it; Alt+Z and the menu item hide and show it", async ({ page }) => {
  const invoke = await toolbarPage(page);
  expect(await invoke("set_toolbar_visible", { visible: false })).toMatchObject({ ok: true });
  expect(info().visible).toBe(false);
  expect(storedToolbar().visible).toBe(false);

  probe("altz");
  await expect.poll(() => info().visible, { timeout: 10_000 }).toBe(true);
  expect(storedToolbar().visible).toBe(true);

  expect(await invoke("select_context_menu_item", { id: "toolbar_invisible" })).toMatchObject({ ok: true });
  await expect.poll(() => info().visible, { timeout: 10_000 }).toBe(false);
  probe("altz");
  await expect.poll(() => info().visible, { timeout: 10_000 }).toBe(true);
});

test("a display-scale or theme change puts a moved toolbar back at its default place", async () => {
  const home = info();
  for (const change of ["dpi", "theme"]) {
    probe("move", "200", "200");
    expect(info()).toMatchObject({ x: 200, y: 200 });
    probe(change);
    await expect.poll(() => [info().x, info().y], { timeout: 10_000 }).toEqual([home.x, home.y]);
  }
});

test("set_toolbar_protected true rebuilds the toolbar as a new window built with protection", async () => {
  // Called as the toolbar's page would, without its page running: only the native rebuild is looked at.
  const invoke = callerOf((await windowOf("toolbar"))!);
  const before = info();
  const rid = await invoke("plugin:store|load", { path: "toolbar.json" });
  expect(rid.ok).toBe(true);
  expect(await invoke("plugin:store|set", { rid: rid.value, key: "protected", value: true })).toMatchObject({ ok: true });
  expect(await invoke("set_toolbar_protected", { enabled: true })).toMatchObject({ ok: true });
  await expect.poll(() => programOutput().includes("open_toolbar_protected: true"), { timeout: 40_000 }).toBe(true);
  await expect.poll(() => info().hwnd, { timeout: 40_000 }).not.toBe(before.hwnd);
  const rebuilt = info();
  expect([rebuilt.x, rebuilt.y, rebuilt.width, rebuilt.height]).toEqual([before.x, before.y, 70, 70]);
  // Wine cannot exclude a window from capture: the failure is logged and the window is still there.
  await expect
    .poll(() => programOutput().includes("not excluded from capture: SetWindowDisplayAffinity failed"), { timeout: 10_000 })
    .toBe(true);
});

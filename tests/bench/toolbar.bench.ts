import { expect, test, type Page } from "@playwright/test";
import { readdirSync, readFileSync, watch } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { appData, env, gotoSettingsRoute, programOutput, root } from "../e2e/desktop-program";
import { pressOnSystem, probe, probeRun, startWithoutToolbarStore, stopAndRestoreToolbarStore, toolbarInfo, windowInfo } from "../e2e/toolbar-probe";
import { openToolbarTab, recordedTool, type ToolbarTab } from "../e2e/toolbar-tab";

// The floating toolbar's timings under Wine, with the real program and its pages in Chromium tabs
// through the development host: a tool hotkey's release to the tool selected in the bar, the bar's
// re-render when its direction or layout changes, its chunk's gzip size, a continuous ball-size drag,
// Save Settings in the tool-order tab to the new order in the bar, and the hover guide's
// re-placement per toolbar move with the SetWindowPos calls it costs (read from Wine's +win trace).
//   cd web && NODE_PATH=$PWD/node_modules npx playwright test -c ../tests/bench/playwright.config.ts toolbar.bench.ts

function stats(xs: number[]): string {
  if (xs.length === 0) return "no samples";
  const s = [...xs].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.ceil(s.length * q) - 1)]!;
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, n ${s.length} (${s.map((x) => x.toFixed(0)).join(", ")})`;
}

/** Notes in the tab (Date.now(), one clock with the program's log) the frame in which `done` first holds. */
async function noteWhen(page: Page, key: string, done: string): Promise<void> {
  await page.evaluate(
    ({ key, done }) => {
      const w = window as unknown as Record<string, number | undefined>;
      w[key] = undefined;
      const check = new Function(`return (${done})`) as () => boolean;
      const look = () => {
        if (check()) w[key] = Date.now();
        else requestAnimationFrame(look);
      };
      look();
    },
    { key, done },
  );
}

const noted = (page: Page, key: string) => page.evaluate((key) => (window as unknown as Record<string, number | undefined>)[key], key);

/** The program started on a first toolbar start, its toolbar page in a tab; the figures printed at the end. */
function programWithToolbarTab(title: string, wineDebug?: string) {
  const session: { tab?: ToolbarTab; figures: string[] } = { figures: [] };
  const wineEnv = env as Record<string, string | undefined>;
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(240_000);
    if (wineDebug) wineEnv.WINEDEBUG = wineDebug;
    await startWithoutToolbarStore();
    session.tab = await openToolbarTab(await (await browser.newContext()).newPage());
    await expect(session.tab.page.getByTestId("toolbar-ball")).toBeVisible({ timeout: 30_000 });
  });
  test.afterAll(() => {
    session.tab?.stop();
    stopAndRestoreToolbarStore();
    if (wineDebug) delete wineEnv.WINEDEBUG;
    console.log([`${title}:`, ...session.figures].join("\n  "));
  });
  return session;
}

test.describe.serial("toolbar benchmark under Wine", () => {
  const session = programWithToolbarTab("toolbar benchmark");
  const figures = session.figures;
  let tab: ToolbarTab;
  test.beforeEach(() => {
    tab = session.tab!;
  });

  test("hotkey release to the pencil selected in the tab", async () => {
    const page = tab.page;
    const took: number[] = [];
    for (let i = 0; i < 12; i++) {
      expect((await tab.invoke("set_canvas_visible", { visible: false })).ok).toBe(true);
      await expect.poll(() => recordedTool(page), { timeout: 15_000 }).not.toBe("draw");
      await page.waitForTimeout(300);
      await noteWhen(page, "__drawAt", `JSON.parse(localStorage.getItem("toolbar") ?? "{}").tool === "draw"`);
      const lines = programOutput().length;
      pressOnSystem(17, 50);
      await expect.poll(() => noted(page, "__drawAt"), { timeout: 15_000 }).toBeDefined();
      // The program's own note of the release, on the same wall clock.
      const released = /\[brush-cursor\] hotkey-released id=\S+ timeMs=(\d+)/.exec(programOutput().slice(lines));
      expect(released, "the hotkey-released trace line").toBeTruthy();
      took.push((await noted(page, "__drawAt"))! - Number(released![1]));
    }
    figures.push(`Ctrl+2 release (the program's hotkey-released line) to "draw" in the tab's record: ${stats(took)}`);
    expect((await tab.invoke("set_canvas_visible", { visible: false })).ok).toBe(true);
    // The pencil hotkey opened the bar (auto expand).
    expect((await tab.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
  });

  test("bar re-render on a direction or layout change, and the bar chunk's gzip size", async ({ browser }) => {
    const page = tab.page;
    expect((await tab.invoke("set_toolbar_expanded", { expanded: true })).ok).toBe(true);
    await tab.settled();
    await expect(page.getByTestId("toolbar-bar")).toBeVisible({ timeout: 15_000 });
    // The page's own handling: the native side's direction event to the frame with the new bar.
    const direction: number[] = [];
    for (let i = 0; i < 10; i++) {
      const to = i % 2 === 0 ? "vertical" : "horizontal";
      direction.push(
        await page.evaluate(async (to) => {
          const bar = () => document.querySelector('[data-testid="toolbar-bar-frame"]') as HTMLElement | null;
          const before = bar()?.getBoundingClientRect();
          const started = performance.now();
          window.dispatchEvent(new CustomEvent("toolbar-direction-changed", { detail: to }));
          for (;;) {
            await new Promise((r) => requestAnimationFrame(r));
            const now = bar()?.getBoundingClientRect();
            if (now && before && (now.width !== before.width || now.height !== before.height)) return performance.now() - started;
            if (performance.now() - started > 5000) throw new Error("the bar did not change");
          }
        }, to),
      );
    }
    figures.push(`direction event to the first frame with the re-laid bar (in the tab): ${stats(direction)}`);

    // The layout as the user changes it: the settings tab's radio to the toolbar tab's bar re-laid.
    const settings = await (await browser.newContext()).newPage();
    await gotoSettingsRoute(settings, "/settings/floatingball/general");
    await expect(settings.getByTestId("floatingball-general")).toBeVisible({ timeout: 30_000 });
    const layout: number[] = [];
    for (let i = 0; i < 6; i++) {
      const to = i % 2 === 0 ? "单行" : "两行";
      const width = await page.evaluate(() => document.querySelector('[data-testid="toolbar-bar-frame"]')!.getBoundingClientRect().width);
      await noteWhen(page, "__laidAt", `document.querySelector('[data-testid="toolbar-bar-frame"]')?.getBoundingClientRect().width !== ${width}`);
      const clicked = await settings.evaluate(() => Date.now());
      await settings.getByRole("radio", { name: to }).click();
      await expect.poll(() => noted(page, "__laidAt"), { timeout: 15_000 }).toBeDefined();
      layout.push((await noted(page, "__laidAt"))! - clicked);
      await tab.settled();
    }
    figures.push(`layout radio in the settings tab to the toolbar tab's bar re-laid: ${stats(layout)}`);
    await settings.context().close();

    const assets = join(root, "web/dist/assets");
    const chunk = readdirSync(assets).find((n) => /^toolbar-[\w-]+\.js$/.test(n) && !n.startsWith("toolbar-record") && !n.startsWith("toolbar-store"))!;
    const bytes = readFileSync(join(assets, chunk));
    figures.push(`toolbar page chunk (the bar with it) ${chunk}: ${bytes.length} bytes, gzip ${gzipSync(bytes, { level: 9 }).length} bytes`);
    expect((await tab.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
  });

  test("a continuous ball-size drag: commands and saves per second, last movement to the final size", async ({ browser }) => {
    expect((await tab.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
    const settings = await (await browser.newContext({ viewport: { width: 1100, height: 900 } })).newPage();
    await gotoSettingsRoute(settings, "/settings/floatingball/general");
    await expect(settings.getByTestId("floatingball-general")).toBeVisible({ timeout: 30_000 });
    const sends: number[] = [];
    settings.on("request", (r) => {
      if (r.url().endsWith("/__ipc/invoke") && (r.postData() ?? "").includes('"set_toolbar_ball_size"')) sends.push(Date.now());
    });
    const answered: number[] = [];
    settings.on("requestfinished", (r) => {
      if (r.url().endsWith("/__ipc/invoke") && (r.postData() ?? "").includes('"set_toolbar_ball_size"')) answered.push(Date.now());
    });
    const saves: number[] = [];
    const watcher = watch(appData, (_, name) => {
      if (name === "toolbar.json") saves.push(Date.now());
    });
    try {
      const slider = settings.getByTestId("fb-ball-size");
      await slider.scrollIntoViewIfNeeded();
      const box = (await slider.boundingBox())!;
      const y = box.y + box.height / 2;
      // Picked up at its thumb and taken to the large end first.
      const value = Number(await settings.getByRole("slider").inputValue());
      await settings.mouse.move(box.x + 2 + ((box.width - 4) * (value - 55)) / 45, y);
      await settings.mouse.down();
      await settings.mouse.move(box.x + box.width - 2, y, { steps: 5 });
      await expect(settings.getByRole("slider")).toHaveValue("100");
      await settings.waitForTimeout(500);
      sends.length = 0;
      saves.length = 0;
      answered.length = 0;
      const started = Date.now();
      // Two seconds from the large end to the small one, a move every 16 ms.
      const steps = 125;
      for (let i = 1; i <= steps; i++) {
        await settings.mouse.move(box.x + box.width - 2 - ((box.width - 4) * i) / steps, y);
        await settings.waitForTimeout(16);
      }
      const lastMove = Date.now();
      await settings.mouse.up();
      await expect(settings.getByRole("slider")).toHaveValue("55");
      // Each probe read is a Wine process of its own; every read is listed with its time.
      const reads: string[] = [];
      let settled = 0;
      while (!settled && Date.now() - lastMove < 20_000) {
        const w = toolbarInfo();
        reads.push(`${Date.now() - lastMove} ms ${w.width}x${w.height}`);
        if (w.width === 50 && w.height === 50) settled = Date.now();
      }
      expect(settled, reads.join(", ")).toBeGreaterThan(0);
      await settings.waitForTimeout(1000);
      const seconds = (lastMove - started) / 1000;
      const during = (xs: number[]) => xs.filter((t) => t >= started && t <= lastMove).length;
      figures.push(
        `ball-size drag over ${seconds.toFixed(2)} s: ${sends.length} set_toolbar_ball_size sends (${(during(sends) / seconds).toFixed(1)}/s), ` +
          `${saves.length} toolbar.json change notices (${(during(saves) / seconds).toFixed(1)}/s, a save is a write and a rename), ` +
          `last movement to the native 50 x 50 ball seen by a probe: ${settled - lastMove} ms (a probe read is a Wine process start: seconds), ` +
          `to the last send answered: ${Math.max(...answered) - lastMove} ms (${answered.length} answered); probe reads after the last movement: ${reads.join(", ")}`,
      );
    } finally {
      watcher.close();
      await settings.context().close();
    }
  });

  test("Save Settings in the tool-order tab to the new order in the toolbar tab's bar", async ({ browser }) => {
    const page = tab.page;
    expect((await tab.invoke("set_toolbar_expanded", { expanded: true })).ok).toBe(true);
    await tab.settled();
    const settings = await (await browser.newContext()).newPage();
    await gotoSettingsRoute(settings, "/settings/floatingball/brush-tool");
    const assist = settings.getByTestId("tool-group-assist");
    await expect(assist).toBeVisible({ timeout: 30_000 });
    const took: number[] = [];
    const stored: number[] = [];
    const delivered: number[] = [];
    let emitted: number | undefined;
    settings.on("request", (r) => {
      if (emitted === undefined && r.url().endsWith("/__ipc/invoke") && (r.postData() ?? "").includes("toolbar-tool-order-changed")) emitted = Date.now();
    });
    const firstAssist = () => page.evaluate(() => document.querySelector('[data-testid="bar-group-assist"] button')?.getAttribute("data-testid") ?? null);
    for (let i = 0; i < 5; i++) {
      const before = await firstAssist();
      await assist.getByTestId("tool-remove").first().click();
      await noteWhen(page, "__orderAt", `(document.querySelector('[data-testid="bar-group-assist"] button')?.getAttribute("data-testid") ?? null) !== ${JSON.stringify(before)}`);
      emitted = undefined;
      const clicked = await settings.evaluate(() => Date.now());
      await settings.getByTestId("tool-save").click();
      await expect.poll(() => noted(page, "__orderAt"), { timeout: 15_000 }).toBeDefined();
      const shown = (await noted(page, "__orderAt"))!;
      took.push(shown - clicked);
      if (emitted !== undefined) {
        stored.push(emitted - clicked);
        delivered.push(shown - emitted);
      }
    }
    figures.push(`Save Settings click to the new first presentation tool in the bar: ${stats(took)} (the page's order poll runs every 500 ms)`);
    figures.push(`  of which the click to the order event sent (the five config.json writes): ${stats(stored)}`);
    figures.push(`  and the event sent to the bar re-laid in the toolbar tab: ${stats(delivered)}`);
    await assist.getByTestId("tool-restore").click();
    await settings.getByTestId("tool-save").click();
    await settings.context().close();
    expect((await tab.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
  });
});

// A session of its own: Wine's +win trace slows every window call it logs.
test.describe.serial("hover guide placement under Wine, with the window trace on", () => {
  // The +win channel traces every SetWindowPos with its window; the timestamps give the delays.
  const session = programWithToolbarTab("hover guide benchmark", "+timestamp,+win");
  const figures = session.figures;
  let tab: ToolbarTab;
  test.beforeEach(() => {
    tab = session.tab!;
  });

  test("the hover guide's re-placement per toolbar move, and its SetWindowPos calls", async () => {
    expect((await tab.invoke("show_floating_ball_hover_guide")).ok).toBe(true);
    await expect.poll(() => windowInfo("Floating Ball Guide")?.visible, { timeout: 10_000 }).toBe(true);
    const guide = windowInfo("Floating Ball Guide")!.hwnd.toString(16);
    const ball = toolbarInfo();
    const toolbar = ball.hwnd.toString(16);
    // "61002.135:0024:trace:win:NtUserSetWindowPos hwnd 0x10048, after (nil), x,y (wxh), flags ..." (timestamp, thread)
    const setWindowPos = new RegExp(String.raw`^(\d+\.\d+):(?:[0-9a-f]+:)+trace:win:NtUserSetWindowPos hwnd (0x[0-9a-f]+)`, "gm");
    const calls = (text: string) => [...text.matchAll(setWindowPos)].map((m) => ({ at: Number(m[1]) * 1000, hwnd: BigInt(m[2]!).toString(16) }));
    const perMove: number[] = [];
    const delays: number[] = [];
    for (let i = 0; i < 10; i++) {
      const from = programOutput().length;
      const x = ball.x - 100 - 20 * i;
      const run = probeRun("move", `${x}`, `${ball.y - 100}`);
      expect(run.status).toBe(0);
      const moved = run.stdout + run.stderr;
      await expect.poll(() => windowInfo("Floating Ball Guide")?.x, { timeout: 10_000 }).toBe(x + 35 - 136);
      await tab.page.waitForTimeout(300);
      const seen = calls(programOutput().slice(from));
      const mine = seen.filter((c) => c.hwnd === guide);
      perMove.push(mine.length);
      // The probe's own move is traced in its process; the program's first call for the guide follows it.
      const toolbarMove = calls(moved).find((c) => c.hwnd === toolbar);
      if (toolbarMove && mine[0]) delays.push(mine[0].at - toolbarMove.at);
    }
    figures.push(`SetWindowPos calls on the guide per toolbar move: ${perMove.join(", ")}`);
    if (delays.length) figures.push(`toolbar SetWindowPos (probe) to the guide's SetWindowPos (program): ${stats(delays)}`);
    else figures.push("toolbar move to guide placement: no timestamps in the probe's trace");
    probe("move", `${ball.x}`, `${ball.y}`);
  });
});

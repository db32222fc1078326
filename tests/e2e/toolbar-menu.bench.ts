import { expect, test } from "@playwright/test";
import { pageInvoker, windowOf } from "./desktop-program";
import { startWithoutToolbarStore, stopAndRestoreToolbarStore } from "./toolbar-probe";

// How long the toolbar's context menu takes to open: open_context_menu's answer comes once the
// menu is shown and has the focus. Figures only; run by hand:
// cd web && NODE_PATH=$PWD/node_modules npx playwright test -c ../tests/e2e/bench.config.ts toolbar-menu

test.beforeAll(async () => {
  test.setTimeout(180_000);
  await startWithoutToolbarStore();
});

test.afterAll(stopAndRestoreToolbarStore);

test("open_context_menu to shown and focused, ten times", async ({ page }) => {
  const toolbar = await windowOf("toolbar");
  expect(toolbar).toBeTruthy();
  const invoke = await pageInvoker(page, toolbar!);
  const items = [
    { id: "toolbar_expanded", label: "Expand", icon: "expand", kind: "check" },
    { id: "toolbar_invisible", label: "Hide", icon: "hide" },
  ];
  const times: number[] = [];
  for (let i = 0; i < 10; i++) {
    const started = performance.now();
    expect(await invoke("open_context_menu", { payload: { items, position: { x: 20, y: 10, align: "top-left" } } })).toMatchObject({ ok: true });
    times.push(performance.now() - started);
    expect((await invoke("hide_context_menu")).ok).toBe(true);
  }
  times.sort((a, b) => a - b);
  console.log(`open_context_menu to shown and focused: median ${times[5].toFixed(1)} ms, p95 ${times[9].toFixed(1)} ms`);
});

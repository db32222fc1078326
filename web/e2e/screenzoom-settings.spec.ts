import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

type Stored = Record<string, unknown>;

async function openZoomSettings(page: Page, stored: Stored, local: Record<string, unknown> = {}) {
  const problems = await withSettingsMock(page, {
    stores: { "screenzoom.json": stored },
    extra: `
      const local = ${JSON.stringify(local)};
      for (const [k, v] of Object.entries(local)) localStorage.setItem(k, JSON.stringify(v));
      answers.hotkey_get ??= (p) => ({ name: p.name, value: "Ctrl+Shift+Z", conflict: false });
    `,
  });
  await page.goto("/settings/features/screenshot");
  return problems;
}

const slider = (page: Page) => page.getByRole("slider", { name: "Zoom Level" });
const smoothSwitch = (page: Page) => page.getByRole("switch", { name: "Smooth Zoom" });
const normalRadio = (page: Page) => page.getByRole("radio", { name: "Normal" });
const zoomWrites = async (page: Page) =>
  (await callsOf(page)).filter((c) => c.cmd === "plugin:store|set").map((c) => (c.payload as { key: string }).key);

test.describe("screen zoom settings", () => {
  test("the page shows the store's values on mount even when its own copies differ", async ({ page }) => {
    const problems = await openZoomSettings(
      page,
      { scale: 3.5, smooth: false, mode: "normal" },
      { "screenshot.scale": 1.5, "screenshot.smooth.zoom": true, "screenshot.mode": "normal" },
    );
    await expect(slider(page)).toHaveValue("3.5");
    await expect(smoothSwitch(page)).not.toBeChecked();
    await expect(normalRadio(page)).toBeChecked();
    await expect(page.getByRole("textbox")).toHaveValue("Ctrl+Shift+Z");
    // The store won, and the page's copies followed it.
    await expect.poll(() => page.evaluate(() => localStorage.getItem("screenshot.scale"))).toBe("3.5");
    expect(await zoomWrites(page)).toEqual([]);
    await page.screenshot({ path: "../build/shots/settings-screenzoom.png" });
    expect(problems).toEqual([]);
  });

  test("a store of other types keeps the defaults and a stored realtime mode selects no option", async ({ page }) => {
    await openZoomSettings(page, { scale: "3", smooth: "false", mode: "realtime" });
    await expect(slider(page)).toHaveValue("2");
    await expect(smoothSwitch(page)).toBeChecked();
    await expect(normalRadio(page)).not.toBeChecked();
    await expect(page.getByRole("radio")).toHaveCount(1);
  });

  test("each change writes its one key into screenzoom.json and saves it", async ({ page }) => {
    await openZoomSettings(page, { mode: "realtime" });
    await expect(slider(page)).toHaveValue("2");
    await slider(page).focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => storeOf(page, "screenzoom.json")).toMatchObject({ scale: 2.25 });
    await smoothSwitch(page).click();
    await expect.poll(() => storeOf(page, "screenzoom.json")).toMatchObject({ smooth: false });
    await normalRadio(page).click();
    await expect.poll(() => storeOf(page, "screenzoom.json")).toEqual({ scale: 2.25, smooth: false, mode: "normal" });
    expect(await zoomWrites(page)).toEqual(["scale", "smooth", "mode"]);
    const calls = (await callsOf(page)).map((c) => c.cmd);
    // Every write is followed by its save, and the store is opened without saving by itself.
    expect(calls.filter((c) => c === "plugin:store|save")).toHaveLength(3);
    const loads = (await callsOf(page)).filter((c) => c.cmd === "plugin:store|load" && c.payload.path === "screenzoom.json");
    expect(loads.length).toBeGreaterThan(0);
    for (const load of loads) expect(load.payload).toMatchObject({ autoSave: false });
    expect(await page.evaluate(() => localStorage.getItem("screenshot.smooth.zoom"))).toBe("false");
  });
});

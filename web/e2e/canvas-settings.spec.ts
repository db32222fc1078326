import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

const LASER = "canvas.laserSettings";

// config.json lives in the mock's memory: it is carried over a reload here, as the native store keeps it.
const KEEP_CONFIG = `
  const saved = sessionStorage.getItem("mock-config.json");
  if (saved) Object.assign(bridge.stores["config.json"], JSON.parse(saved));
  addEventListener("pagehide", () => sessionStorage.setItem("mock-config.json", JSON.stringify(bridge.stores["config.json"])));
`;

// The store's first answer for the laser trail waits until the case calls window.releaseLaserRead().
const HOLD_LASER_READ = `
  const invoke = bridge.invoke;
  let release;
  const gate = new Promise((r) => (release = r));
  window.releaseLaserRead = release;
  bridge.invoke = (cmd, payload) =>
    cmd === "plugin:store|get" && payload && payload.key === "${LASER}" ? gate.then(() => invoke(cmd, payload)) : invoke(cmd, payload);
`;

// The store takes the laser trail's writes but answers none, and tells no window, until the case
// calls window.releaseLaserWrites(): a slow native store, or a busy page.
const HOLD_LASER_WRITES = `
  const invoke = bridge.invoke;
  let release;
  const gate = new Promise((r) => (release = r));
  window.releaseLaserWrites = release;
  window.heldLaserWrites = 0;
  bridge.invoke = (cmd, payload) => {
    if (cmd !== "plugin:store|set" || !payload || payload.key !== "${LASER}") return invoke(cmd, payload);
    window.heldLaserWrites += 1;
    return gate.then(() => invoke(cmd, payload));
  };
`;
// The store refuses to read the laser trail until the case sets window.laserReadable.
const REFUSE_LASER_READ = `
  const invoke = bridge.invoke;
  window.laserReadable = false;
  bridge.invoke = (cmd, payload) =>
    cmd === "plugin:store|get" && payload && payload.key === "${LASER}" && !window.laserReadable
      ? Promise.reject(new Error("config.json cannot be read: Access is denied."))
      : invoke(cmd, payload);
`;
const heldLaserWrites = (page: Page) => page.evaluate(() => (window as unknown as { heldLaserWrites: number }).heldLaserWrites);
const releaseLaserWrites = (page: Page) => page.evaluate(() => (window as unknown as { releaseLaserWrites(): void }).releaseLaserWrites());

/** Opens the page with local storage holding these texts (as stored, not encoded) and config.json these values. */
async function openCanvasSettings(page: Page, local: Record<string, string> = {}, config: Record<string, unknown> = {}, more = "") {
  const problems = await withSettingsMock(page, {
    stores: { "config.json": config },
    extra: `
      if (sessionStorage.getItem("seeded") === null) {
        sessionStorage.setItem("seeded", "1");
        for (const [k, v] of Object.entries(${JSON.stringify(local)})) localStorage.setItem(k, v);
      }
      ${KEEP_CONFIG}
      ${more}
    `,
  });
  await page.goto("/settings/features/canvas");
  await expect(page.getByTestId("canvas-settings")).toBeVisible();
  return problems;
}

const switches = [
  ["Scribble to erase", "canvas.scribbleEraseEnabled"],
  ["Wheel adjusts width", "canvas.wheelBrushSizeEnabled"],
  ["Show mouse pointer", "canvas.cursorVisible"],
] as const;

const slider = (page: Page, name: string) => page.getByRole("slider", { name });
const storedLaser = async (page: Page) => {
  const text = (await storeOf(page, "config.json"))[LASER];
  return typeof text === "string" ? (JSON.parse(text) as unknown) : text;
};
const laserWrites = async (page: Page) => (await callsOf(page)).filter((c) => c.cmd === "plugin:store|set" && (c.payload as { key: string }).key === LASER);
/** The page has read the laser settings from the store (the defaults shown before prove nothing). */
const laserRead = (page: Page) =>
  expect.poll(async () => (await callsOf(page)).some((c) => c.cmd === "plugin:store|get" && (c.payload as { key: string }).key === LASER)).toBe(true);

test.describe("pen canvas settings", () => {
  test("shows the stored values: the switches from local storage, the laser trail from config.json", async ({ page }) => {
    const problems = await openCanvasSettings(
      page,
      { "canvas.scribbleEraseEnabled": "true", "canvas.cursorVisible": "true" },
      { [LASER]: JSON.stringify({ delay: 400, size: 9, opacity: 0.45 }) },
    );
    await expect(page.getByRole("switch", { name: "Scribble to erase" })).toBeChecked();
    await expect(page.getByRole("switch", { name: "Wheel adjusts width" })).not.toBeChecked();
    await expect(page.getByRole("switch", { name: "Show mouse pointer" })).toBeChecked();
    await expect(slider(page, "Fade delay")).toHaveValue("400");
    await expect(slider(page, "Trail width")).toHaveValue("9");
    await expect(slider(page, "Trail opacity")).toHaveValue("45");
    await page.screenshot({ path: "../build/shots/settings-canvas.png" });
    await page.getByTestId("laser-settings").screenshot({ path: "../build/shots/settings-canvas-laser.png" });
    expect(problems).toEqual([]);
  });

  const languages = [
    // language, the sub-tab's label, the section titles in page order
    ["en", "Drawing", ["Scribble to erase", "Wheel adjusts width", "Show mouse pointer", "Laser trail"]],
    ["zh", "画板", ["涂抹擦除", "滚轮调节粗细", "显示鼠标指针", "轨迹笔设置"]],
  ] as const;
  for (const [language, tab, titles] of languages) {
    test(`in the settings window (${language}): the Drawing sub-tab is current and the page shows its four sections in order`, async ({ page }) => {
      await page.setViewportSize({ width: 960, height: 1100 });
      await withSettingsMock(page, { language });
      await page.goto("/settings/features/canvas");
      await expect(page.getByTestId("settings-sub-tabs").locator('[aria-current="page"]')).toHaveText(tab);
      await expect(page.getByTestId("canvas-settings").locator("h2")).toHaveText([...titles]);
      for (const title of titles) await expect(page.getByRole("heading", { name: title, exact: true })).toBeInViewport();
      await page.screenshot({ path: `../build/shots/settings-canvas-${language}.png` });
    });
  }

  for (const [name, key] of switches) {
    test(`the "${name}" switch writes ${key} and it survives a reload`, async ({ page }) => {
      await openCanvasSettings(page);
      const control = page.getByRole("switch", { name });
      await expect(control).not.toBeChecked();
      await control.click();
      await expect.poll(() => page.evaluate((k) => localStorage.getItem(k), key)).toBe("true");
      await page.reload();
      await expect(control).toBeChecked();
      await control.click();
      await expect.poll(() => page.evaluate((k) => localStorage.getItem(k), key)).toBe("false");
    });
  }

  const sliders = [
    // name, keys pressed, the record written, what the slider then shows
    ["Fade delay", ["Home"], { delay: 200, size: 4, opacity: 0.7 }, "200"],
    ["Trail width", ["ArrowRight", "ArrowRight"], { delay: 1200, size: 6, opacity: 0.7 }, "6"],
    ["Trail opacity", ["End"], { delay: 1200, size: 4, opacity: 1 }, "100"],
  ] as const;
  for (const [name, keys, record, shown] of sliders) {
    test(`the "${name}" slider writes the laser record into config.json and it survives a reload`, async ({ page }) => {
      await openCanvasSettings(page);
      await laserRead(page);
      // The sliders take keys once the stored trail has answered; a press before that is lost.
      await expect(slider(page, name)).toBeEnabled();
      await slider(page, name).focus();
      for (const key of keys) await page.keyboard.press(key);
      await expect.poll(() => storedLaser(page)).toEqual(record);
      await page.reload();
      await expect(slider(page, name)).toHaveValue(shown);
    });
  }

  test("bad stored values show the defaults and stay as they are until the user changes them", async ({ page }) => {
    const local = { "canvas.scribbleEraseEnabled": '"yes"', "canvas.wheelBrushSizeEnabled": "{broken", "canvas.cursorVisible": "1" };
    const laser = JSON.stringify({ delay: "300", size: 99, opacity: 0.45 });
    const problems = await openCanvasSettings(page, local, { [LASER]: laser });
    await laserRead(page);
    for (const [name] of switches) await expect(page.getByRole("switch", { name })).not.toBeChecked();
    // The text in a number and the size out of range read as their defaults; the good member stays.
    await expect(slider(page, "Fade delay")).toHaveValue("1200");
    await expect(slider(page, "Trail width")).toHaveValue("4");
    await expect(slider(page, "Trail opacity")).toHaveValue("45");
    expect(await page.evaluate((keys) => keys.map((k) => localStorage.getItem(k)), Object.keys(local))).toEqual(Object.values(local));
    expect((await storeOf(page, "config.json"))[LASER]).toBe(laser);
    expect(await laserWrites(page)).toEqual([]);

    await page.getByRole("switch", { name: "Show mouse pointer" }).click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem("canvas.cursorVisible"))).toBe("true");
    await slider(page, "Trail width").focus();
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => storedLaser(page)).toEqual({ delay: 1200, size: 3, opacity: 0.45 });
    expect(problems).toEqual([]);
  });

  test("a click on a laser slider before the stored trail has been read changes nothing, so the defaults never replace the stored members", async ({ page }) => {
    const laser = JSON.stringify({ delay: 400, size: 9, opacity: 0.45 });
    const problems = await openCanvasSettings(page, {}, { [LASER]: laser }, HOLD_LASER_READ);
    const delay = slider(page, "Fade delay");
    await expect(delay).toBeDisabled();
    // A click on the rail's middle, as a user would make it while the page is still loading.
    await delay.scrollIntoViewIfNeeded();
    const box = (await delay.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.evaluate(() => (window as unknown as { releaseLaserRead(): void }).releaseLaserRead());
    await expect(delay).toBeEnabled();
    await expect(delay).toHaveValue("400");
    await expect(slider(page, "Trail width")).toHaveValue("9");
    expect(await laserWrites(page)).toEqual([]);
    expect((await storeOf(page, "config.json"))[LASER]).toBe(laser);
    expect(problems).toEqual([]);
  });

  test("a second press while the store holds the first write builds on it, even once the slider's tooltip has shown", async ({ page }) => {
    const problems = await openCanvasSettings(page, {}, {}, HOLD_LASER_WRITES);
    await laserRead(page);
    const width = slider(page, "Trail width");
    await expect(width).toBeEnabled();
    await width.focus();
    await page.keyboard.press("ArrowRight");
    // The tooltip's showing renders the slider again, with what the page holds for it.
    await expect(page.getByRole("tooltip")).toBeVisible();
    await expect(width).toHaveValue("5");
    await expect(page.getByRole("tooltip")).toHaveText("5px");
    await page.keyboard.press("ArrowRight");
    await expect(width).toHaveValue("6");
    await expect.poll(() => heldLaserWrites(page)).toBe(2);
    await releaseLaserWrites(page);
    await expect.poll(async () => (await laserWrites(page)).length).toBe(2);
    await expect.poll(() => storedLaser(page)).toEqual({ delay: 1200, size: 6, opacity: 0.7 });
    // The store's word on the first write does not move the slider back.
    await expect(width).toHaveValue("6");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => storedLaser(page)).toEqual({ delay: 1200, size: 7, opacity: 0.7 });
    expect(problems).toEqual([]);
  });

  test("changes to two sliders before the store has told of the first keep both", async ({ page }) => {
    const problems = await openCanvasSettings(page, {}, {}, HOLD_LASER_WRITES);
    await laserRead(page);
    await expect(slider(page, "Fade delay")).toBeEnabled();
    await slider(page, "Fade delay").focus();
    await page.keyboard.press("Home");
    await slider(page, "Trail opacity").focus();
    await page.keyboard.press("End");
    await expect.poll(() => heldLaserWrites(page)).toBe(2);
    await releaseLaserWrites(page);
    await expect.poll(() => storedLaser(page)).toEqual({ delay: 200, size: 4, opacity: 1 });
    await page.reload();
    await expect(slider(page, "Fade delay")).toHaveValue("200");
    await expect(slider(page, "Trail opacity")).toHaveValue("100");
    expect(problems).toEqual([]);
  });

  test("a laser trail that cannot be read says why, with a Retry that reads it once it can", async ({ page }) => {
    const problems = await openCanvasSettings(page, {}, { [LASER]: JSON.stringify({ delay: 400, size: 9, opacity: 0.45 }) }, REFUSE_LASER_READ);
    const alert = page.getByTestId("laser-read-error");
    await expect(alert).toHaveText(/^The laser trail settings could not be read: config\.json cannot be read: Access is denied\.\s*Retry$/);
    await expect(slider(page, "Fade delay")).toBeDisabled();
    await page.getByTestId("laser-settings").screenshot({ path: "../build/shots/settings-canvas-laser-read-error.png" });
    await page.evaluate(() => ((window as unknown as { laserReadable: boolean }).laserReadable = true));
    await page.getByTestId("laser-read-retry").click();
    await expect(alert).toBeHidden();
    await expect(slider(page, "Fade delay")).toBeEnabled();
    await expect(slider(page, "Fade delay")).toHaveValue("400");
    expect(problems).toEqual([]);
  });

  test("a switch turned in the settings window reaches another window of the app at once", async ({ context }) => {
    const settings = await context.newPage();
    await openCanvasSettings(settings);
    const other = await context.newPage();
    await other.goto("/settings/features/canvas");
    const remote = other.getByRole("switch", { name: "Scribble to erase" });
    await expect(remote).not.toBeChecked();
    await settings.getByRole("switch", { name: "Scribble to erase" }).click();
    await expect(remote).toBeChecked();
  });
});

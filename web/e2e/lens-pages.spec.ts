import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

type Answers = Parameters<typeof withSettingsMock>[1] extends infer O ? (O extends { answers?: infer A } ? A : never) : never;

const hotkeys = `
  answers.hotkey_get ??= (p) => ({ name: p.name, value: p.name === "hotkey_tool_spotlight" ? "Ctrl+8" : "Ctrl+7", conflict: false });
`;

async function open(page: Page, path: string, config: Record<string, unknown>, answers: Answers = {}, extra = "") {
  const problems = await withSettingsMock(page, {
    stores: { "config.json": config },
    answers: {
      set_spotlight_size: { value: null },
      set_spotlight_opacity: { value: null },
      set_spotlight_shape: { value: null },
      set_spotlight_middle_button_invoke: { value: null },
      set_spotlight_wheel_shortcuts: { value: null },
      set_magnifier_shape: { value: null },
      set_magnifier_wheel_shortcuts: { value: null },
      ...answers,
    },
    extra: hotkeys + extra,
  });
  await page.goto(path);
  return problems;
}

const sent = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);
const record = async (page: Page, key: string) => {
  const text = (await storeOf(page, "config.json"))[key];
  return typeof text === "string" ? JSON.parse(text) : text;
};

/** The spotlight records written to the store, in order. */
const spotlightWrites = async (page: Page) =>
  (await callsOf(page)).filter((c) => c.cmd === "plugin:store|set" && c.payload.key === "spotlight").map((c) => JSON.parse(String(c.payload.value)) as typeof spotlight);

const spotlight = { size: 300, opacity: 40, middleButtonInvoke: false, wheelShortcuts: true, shape: "square" };

test.describe("spotlight settings page", () => {
  test("asserts the stored switches once the record has arrived, never the defaults before", async ({ page }) => {
    const problems = await open(page, "/settings/features/spotlight", { spotlight: JSON.stringify(spotlight) });
    await expect(page.getByRole("slider", { name: "Range size" })).toHaveValue("300");
    await expect.poll(() => sent(page, "set_spotlight_middle_button_invoke")).toEqual([{ enabled: false }]);
    await expect.poll(() => sent(page, "set_spotlight_wheel_shortcuts")).toEqual([{ enabled: true }]);
    await expect(page.getByRole("switch", { name: "Double-click middle mouse button to toggle spotlight" })).not.toBeChecked();
    await expect(page.getByRole("radio", { name: "Square" })).toBeChecked();
    await expect(page.locator('input[data-hotkey="hotkey_tool_spotlight"]')).toHaveValue("Ctrl+8");
    expect(problems).toEqual([]);
  });

  test("each size step is sent, and after its answer the record holds it with the other members kept", async ({ page }) => {
    await open(page, "/settings/features/spotlight", { spotlight: JSON.stringify(spotlight) });
    const slider = page.getByRole("slider", { name: "Range size" });
    await expect(slider).toHaveValue("300");
    await slider.focus();
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowRight");
    await expect.poll(() => sent(page, "set_spotlight_size")).toEqual([{ size: 301 }, { size: 302 }, { size: 303 }]);
    await expect.poll(() => record(page, "spotlight")).toEqual({ ...spotlight, size: 303 });
    await expect(slider).toHaveValue("303");
  });

  test("an older size answered after a newer one does not overwrite it", async ({ page }) => {
    // The answer to 301 waits until the test lets it go.
    await open(page, "/settings/features/spotlight", { spotlight: JSON.stringify(spotlight) }, {}, `
      answers.set_spotlight_size = (p) => (p.size === 301 ? new Promise((r) => (window.__answer301 = () => r(null))) : null);
    `);
    const slider = page.getByRole("slider", { name: "Range size" });
    await expect(slider).toHaveValue("300");
    await slider.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => record(page, "spotlight")).toEqual({ ...spotlight, size: 302 });
    await page.evaluate(() => (window as unknown as { __answer301(): void }).__answer301());
    // A later step, sent after the old answer came: a write of 301 would stand between 302 and 303.
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => record(page, "spotlight")).toEqual({ ...spotlight, size: 303 });
    expect((await spotlightWrites(page)).map((r) => r.size)).toEqual([302, 303]);
    await expect(slider).toHaveValue("303");
  });

  test("a rejected shape leaves the radios and the record on the old shape", async ({ page }) => {
    await open(page, "/settings/features/spotlight", { spotlight: JSON.stringify(spotlight) }, { set_spotlight_shape: { error: "no" } });
    await expect(page.getByRole("radio", { name: "Square" })).toBeChecked();
    await page.getByRole("radio", { name: "Rectangle" }).click();
    await expect.poll(() => sent(page, "set_spotlight_shape")).toEqual([{ shape: "rectangle" }]);
    // A switch changed after the refusal was answered: its write comes after any the refusal made.
    await page.getByRole("switch", { name: "Double-click middle mouse button to toggle spotlight" }).click();
    await expect.poll(() => record(page, "spotlight")).toEqual({ ...spotlight, middleButtonInvoke: true });
    await expect(page.getByRole("radio", { name: "Square" })).toBeChecked();
    expect((await spotlightWrites(page)).map((r) => r.shape)).toEqual(["square"]);
  });

  test("an accepted shape and switch reach the record after their commands", async ({ page }) => {
    await open(page, "/settings/features/spotlight", { spotlight: '{"size":250,"opacity":60}' });
    // A record without shape shows the circle, the switches on.
    await expect(page.getByRole("radio", { name: "Circle" })).toBeChecked();
    await expect(page.getByRole("switch", { name: "Adjust range size" })).toBeChecked();
    await page.getByRole("radio", { name: "Rectangle" }).click();
    await expect(page.getByRole("radio", { name: "Rectangle" })).toBeChecked();
    await page.getByRole("switch", { name: "Adjust range size" }).click();
    await expect.poll(() => record(page, "spotlight")).toEqual({ size: 250, opacity: 60, middleButtonInvoke: true, wheelShortcuts: false, shape: "rectangle" });
    expect(await sent(page, "set_spotlight_wheel_shortcuts")).toContainEqual({ enabled: false });
  });
});

test.describe("magnifier settings page", () => {
  const magnifier = { size: 150, scale: 2, showMouseSkin: false, wheelShortcuts: false, shape: "circle" };

  test("zoom, size and mouse skin only write the record; shape and wheel go through their commands", async ({ page }) => {
    const problems = await open(page, "/settings/features/magnifier", { magnifier: JSON.stringify(magnifier) });
    const zoom = page.getByRole("slider", { name: "Zoom" });
    await expect(zoom).toHaveValue("2");
    await expect.poll(() => sent(page, "set_magnifier_wheel_shortcuts")).toEqual([{ enabled: false }]);
    await expect(page.getByText("While active: Esc, double-click, or right-click to exit.")).toBeVisible();
    await zoom.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => record(page, "magnifier")).toEqual({ ...magnifier, scale: 2.25 });
    await page.getByRole("switch", { name: "Show mouse skin" }).click();
    await expect.poll(() => record(page, "magnifier")).toEqual({ ...magnifier, scale: 2.25, showMouseSkin: true });
    await page.getByRole("radio", { name: "Square" }).click();
    await expect.poll(() => sent(page, "set_magnifier_shape")).toEqual([{ shape: "square" }]);
    await expect.poll(() => record(page, "magnifier")).toEqual({ ...magnifier, scale: 2.25, showMouseSkin: true, shape: "square" });
    const commands = (await callsOf(page)).map((c) => c.cmd);
    expect(commands.filter((c) => c.startsWith("set_spotlight"))).toEqual([]);
    await expect(page.locator('input[data-hotkey="hotkey_tool_magnifier"]')).toHaveValue("Ctrl+7");
    expect(problems).toEqual([]);
  });

  test("before the stored record has been read its controls take no change, so the defaults never replace the stored members", async ({ page }) => {
    const stored = { size: 174, scale: 3, showMouseSkin: true, wheelShortcuts: true, shape: "square" };
    // The store's first answer for the record waits until the case calls window.releaseMagnifierRead().
    const hold = `
      const invoke = bridge.invoke;
      let release;
      const gate = new Promise((r) => (release = r));
      window.releaseMagnifierRead = release;
      bridge.invoke = (cmd, payload) =>
        cmd === "plugin:store|get" && payload && payload.key === "magnifier" ? gate.then(() => invoke(cmd, payload)) : invoke(cmd, payload);
    `;
    const problems = await open(page, "/settings/features/magnifier", { magnifier: JSON.stringify(stored) }, {}, hold);
    const zoom = page.getByRole("slider", { name: "Zoom" });
    await expect(zoom).toBeDisabled();
    await expect(page.getByRole("slider", { name: "Area Size" })).toBeDisabled();
    await expect(page.getByRole("switch", { name: "Show mouse skin" })).toBeDisabled();
    await zoom.focus();
    await page.keyboard.press("ArrowRight");
    await page.evaluate(() => (window as unknown as { releaseMagnifierRead: () => void }).releaseMagnifierRead());
    await expect(zoom).toBeEnabled();
    await expect(zoom).toHaveValue("3");
    expect(await record(page, "magnifier")).toEqual(stored);
    await zoom.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => record(page, "magnifier")).toEqual({ ...stored, scale: 3.25 });
    expect(problems).toEqual([]);
  });
});

test("the two pages as a user sees them", async ({ page }) => {
  await open(page, "/settings/features/spotlight", {});
  await expect(page.getByRole("slider", { name: "Range size" })).toHaveValue("200");
  await page.screenshot({ path: "test-results/lens-spotlight.png" });
  await page.getByRole("switch", { name: "Adjust range size" }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: "test-results/lens-spotlight-end.png" });
  await page.goto("/settings/features/magnifier");
  await expect(page.getByRole("slider", { name: "Area Size" })).toHaveValue("150");
  await page.screenshot({ path: "test-results/lens-magnifier.png" });
  await page.getByRole("switch", { name: "Show mouse skin" }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: "test-results/lens-magnifier-end.png" });
});

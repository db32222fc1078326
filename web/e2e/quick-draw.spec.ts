import { expect, test, type Page } from "@playwright/test";
import { commandsOf, withSettingsMock } from "./settings-mock";

// Records every view the page shows, so that a view that came and went is still seen.
const VIEW_RECORDER = `
  window.__views = [];
  new MutationObserver(() => {
    const el = document.querySelector("[data-view]");
    const v = el && el.getAttribute("data-view");
    if (v && window.__views[window.__views.length - 1] !== v) window.__views.push(v);
    if (v === "drawing" && document.body.textContent.includes("Drawing…")) window.__drawingShown = true;
  }).observe(document, { subtree: true, childList: true, attributes: true });
`;

async function quickDraw(page: Page) {
  const problems = await withSettingsMock(page, { extra: VIEW_RECORDER });
  await page.goto("/quick-draw");
  return problems;
}

const views = (page: Page) => page.evaluate(() => (window as unknown as { __views: string[] }).__views);
const field = (page: Page) => page.getByTestId("count");

test.describe("quick draw page", () => {
  test("a stored count that is no whole number from 1 to 9999 starts at 10, and the field refuses a fifth digit", async ({ page }) => {
    const problems = await quickDraw(page);
    for (const [stored, shown] of [["42", "42"], ["0", "10"], ["abc", "10"], ["10000", "10"]]) {
      await page.evaluate((s) => localStorage.setItem("quickDraw.participants", s), stored);
      await page.reload();
      await expect(field(page)).toHaveValue(shown);
    }
    expect(problems).toEqual([]);
    await field(page).fill("");
    await expect(page.getByTestId("help")).toHaveText("Pick one person at random from 1–—");
    await page.getByRole("button", { name: "Increase participants" }).click();
    await expect(field(page)).toHaveValue("11");
    await field(page).fill("");
    await field(page).pressSequentially("12345");
    await expect(field(page)).toHaveValue("1234");
    await expect(page.getByTestId("help")).toHaveText("Pick one person at random from 1–1234");
    await field(page).fill("1");
    await expect(page.getByRole("button", { name: "Decrease participants" })).toBeDisabled();
    await field(page).fill("9999");
    await expect(page.getByRole("button", { name: "Increase participants" })).toBeDisabled();
  });

  test("an invalid count never starts a draw and the error names the maximum", async ({ page }) => {
    await quickDraw(page);
    await field(page).fill("0");
    await page.getByRole("button", { name: "Start draw" }).click();
    await expect(page.getByRole("alert")).toHaveText("Enter a whole number from 1 to 9999");
    await expect(page.getByTestId("wheel")).toHaveCount(0);
    // Typing clears the error.
    await field(page).fill("5");
    await expect(page.getByRole("alert")).toHaveCount(0);
  });

  test("with one participant the result 1 shows at once, without the wheel turning", async ({ page }) => {
    await quickDraw(page);
    await field(page).fill("1");
    await field(page).press("Enter");
    await expect(page.getByTestId("result")).toHaveText("Draw result: 1");
    expect(await views(page)).toEqual(["result"]);
    expect(await page.evaluate(() => localStorage.getItem("quickDraw.participants"))).toBe("1");
  });

  test("with reduced motion the draw goes straight to the result", async ({ page }) => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    await quickDraw(page);
    await field(page).fill("50");
    await page.getByRole("button", { name: "Start draw" }).click();
    await expect(page.getByTestId("result")).toHaveText(/^Draw result: ([1-9]|[1-4][0-9]|50)$/);
    expect(await views(page)).toEqual(["result"]);
  });

  test("a draw turns the wheel for about a second, ends with the pick in the centre band, and can be repeated", async ({ page }) => {
    await quickDraw(page);
    await field(page).fill("3");
    const started = Date.now();
    await page.getByRole("button", { name: "Start draw" }).click();
    // The drawing view lasts about a second: a loaded browser may show it between two polls, so
    // the recorder, not a wait, says it was there with its text.
    await expect(page.getByTestId("result")).toBeAttached({ timeout: 5000 });
    expect(Date.now() - started).toBeGreaterThan(800);
    expect(await views(page)).toEqual(["drawing", "result"]);
    expect(await page.evaluate(() => (window as unknown as { __drawingShown?: boolean }).__drawingShown)).toBe(true);
    const pick = Number((await page.getByTestId("result").textContent())!.split(": ")[1]);
    expect([1, 2, 3]).toContain(pick);
    const items = page.getByTestId("wheel-item");
    await expect(items).toHaveCount(27);
    await expect(items.nth(1)).toHaveText(String(pick));
    // At rest the pick sits in the centre band, full size and opaque; its neighbours are faded.
    await expect(page.getByTestId("wheel-track")).toHaveAttribute("style", /translateY\(0px\)/);
    await expect(items.nth(1)).toHaveCSS("opacity", "1");
    expect(Number(await items.nth(0).evaluate((el) => getComputedStyle(el).opacity))).toBeCloseTo(0.42);
    const wheel = await page.getByTestId("wheel").boundingBox();
    const centre = await items.nth(1).boundingBox();
    expect(Math.abs(centre!.y + centre!.height / 2 - (wheel!.y + wheel!.height / 2))).toBeLessThan(2);

    await page.getByRole("button", { name: "Draw again" }).click();
    await expect(page.getByTestId("result")).toBeAttached({ timeout: 5000 });
    expect(await views(page)).toEqual(["drawing", "result", "drawing", "result"]);
    await page.getByRole("button", { name: "Settings" }).click();
    await expect(field(page)).toHaveValue("3");
  });

  test("the close button closes the window", async ({ page }) => {
    await quickDraw(page);
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
  });
});

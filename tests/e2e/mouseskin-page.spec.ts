import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appData, appDataOnWindows, openSettingsWindow, pageInvoker, root, setAside, startDesktop, stopDesktop, whenCursorConnected } from "./desktop-program";
import { changedPixels, grabScreen, movePointer, skinAtPointer } from "./screen";

// The mouse-skin page of the real program under Wine, used as the user does: a built-in skin
// chosen in the page is drawn at the pointer by the overlay program, the size slider redraws it,
// None removes it, and cursor.json on disk follows each step.

const art = join(root, "build/windows/artwork");
const shots = join(root, "build/e2e/mouseskin");
const POINTER = { x: 700, y: 500 };
const [SKIN, EXT, OX, OY] = ["shou", "webp", 248, 208] as const;

const cursorJson = join(appData, "cursor.json");
const storedCursor = () => JSON.parse(readFileSync(cursorJson, "utf8")) as { skin?: unknown; size?: number };
const shot = (name: string) => grabScreen(join(shots, `${name}.png`));

/** Whether what changed against `empty` is the skin drawn `size` pixels wide with its hot spot on the pointer. */
function drawnAt(empty: string, size: number, name: string): string {
  return skinAtPointer(empty, shot(name), { image: join(art, "skins", `${SKIN}.${EXT}`), hotspotX: OX, hotspotY: OY, size, pointer: POINTER });
}

// The prefix is shared with the other Wine tests: the skin settings start from nothing here and
// what was there is put back afterwards.
let putBackCursor = () => {};

test.beforeAll(async () => {
  test.setTimeout(120_000);
  mkdirSync(shots, { recursive: true });
  putBackCursor = setAside(cursorJson);
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  putBackCursor();
});

test("a built-in skin chosen in the page is drawn at the pointer at 167 px, the size slider at 60 redraws it at 310 px, None removes it", async ({ page }, info) => {
  test.setTimeout(300_000);
  const settings = await openSettingsWindow();
  const invoke = await pageInvoker(page, settings);
  // Wine reports the system pointer hidden while none of our windows has the focus.
  expect(await whenCursorConnected(page, () => invoke("set_skin_always_visible", { visible: true }))).toMatchObject({ ok: true });
  movePointer(POINTER.x, POINTER.y);
  const route = new URL(settings.url);
  route.pathname = "/settings/mouseskin";
  await page.goto(route.toString());

  await page.getByTestId("skin-item-none").click();
  await expect(page.getByTestId("skin-item-none")).toHaveAttribute("aria-pressed", "true");
  await page.waitForTimeout(2000);
  const empty = shot("none");

  const clicked = performance.now();
  await page.getByTestId(`skin-item-${SKIN}`).click();
  await expect(page.getByTestId(`skin-item-${SKIN}`)).toHaveAttribute("aria-pressed", "true");
  // The default size, 167 px, is not written until the slider moves.
  await expect.poll(() => JSON.stringify(storedCursor().skin ?? null), { timeout: 10_000 }).toContain(`${SKIN}.${EXT}`);
  await expect.poll(() => drawnAt(empty, 167, "chosen"), { timeout: 20_000, intervals: [50] }).toBe("at the pointer");
  // Includes one screen grab and compare (about a quarter of a second here).
  const figure = `click to skin on the display: ${(performance.now() - clicked).toFixed(0)} ms`;
  info.annotations.push({ type: "benchmark", description: figure });
  console.log(`mouse-skin page benchmark: ${figure}`);

  await page.getByRole("slider").first().fill("60");
  await expect.poll(() => storedCursor().size, { timeout: 10_000 }).toBe(310);
  await expect.poll(() => drawnAt(empty, 310, "size-60"), { timeout: 20_000 }).toBe("at the pointer");

  await page.getByTestId("skin-item-none").click();
  await expect.poll(() => storedCursor().skin ?? null, { timeout: 10_000 }).toBeNull();
  await expect.poll(() => changedPixels(empty, shot("none-again")), { timeout: 20_000 }).toBe(0);
  expect(await invoke("set_skin_always_visible", { visible: false })).toMatchObject({ ok: true });
});

test("a user skin made in the page from a PNG appears first and is drawn at the pointer with its click point when chosen", async ({ page }) => {
  test.setTimeout(300_000);
  // The picture, in the data folder: a 200 x 200 image with a blue square inside a clear margin.
  const picture = join(appData, "e2e-user-skin.png");
  spawnSync("convert", ["-size", "200x200", "xc:none", "-fill", "#1e90ff", "-draw", "rectangle 40,40 179,179", picture]);
  const pictureOnWindows = `${appDataOnWindows}\\e2e-user-skin.png`;
  const settings = await openSettingsWindow();
  const invoke = await pageInvoker(page, settings);
  expect(await whenCursorConnected(page, () => invoke("set_skin_always_visible", { visible: true }))).toMatchObject({ ok: true });
  // The file dialog is the system's: the test answers the page's call for it.
  await page.route("**/__ipc/invoke", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}") as { id?: number; cmd?: string };
    if (body.cmd === "plugin:dialog|open")
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ kind: "reply", id: body.id, ok: true, value: pictureOnWindows }) });
    return route.continue();
  });
  movePointer(POINTER.x, POINTER.y);
  const routeUrl = new URL(settings.url);
  routeUrl.pathname = "/settings/mouseskin";
  await page.goto(routeUrl.toString());
  await page.getByTestId("skin-item-none").click();
  await page.waitForTimeout(2000);
  const empty = shot("user-empty");

  await page.getByTestId("skin-item-upload").click();
  const editor = page.getByTestId("user-skin-editor");
  await editor.getByPlaceholder("请输入皮肤名称").fill("E2E skin");
  await editor.getByTestId("skin-image-normal").click();
  await expect(editor.getByTestId("skin-image-normal").locator("img")).toBeVisible();
  await editor.getByRole("button", { name: "确定" }).click();
  await expect(editor).toBeHidden();

  const first = page.getByTestId("skin-list").locator("[data-testid^=skin-item-]").filter({ hasText: "E2E skin" });
  await expect(first).toBeVisible();
  const order = await page.getByTestId("skin-list").locator("[data-testid^=skin-item-]").evaluateAll((items) =>
    items.map((item) => item.textContent?.includes("E2E skin") ? "user" : item.getAttribute("data-testid")),
  );
  expect(order.indexOf("user"), "listed before the built-in skins").toBeLessThan(order.indexOf(`skin-item-${SKIN}`));
  await first.click();
  await expect.poll(() => JSON.stringify(storedCursor().skin ?? null), { timeout: 10_000 }).toContain("skin");
  const stored = storedCursor().skin as { offset_x: number; offset_y: number; size: number };
  // The default click point: a tenth of the picture from its top left corner.
  expect([stored.offset_x, stored.offset_y, stored.size]).toEqual([20, 20, 200]);
  // Drawn at the size the page's slider holds (the test before left it at 310 px).
  const size = storedCursor().size ?? 167;
  const drawn = { image: picture, hotspotX: 20, hotspotY: 20, size, pointer: POINTER, imageSide: 200 };
  await expect.poll(() => skinAtPointer(empty, shot("user-chosen"), drawn), { timeout: 30_000 }).toBe("at the pointer");
  await page.getByTestId("skin-item-none").click();
  expect(await invoke("set_skin_always_visible", { visible: false })).toMatchObject({ ok: true });
});

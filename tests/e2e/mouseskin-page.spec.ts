import { expect, test } from "@playwright/test";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, pageInvoker, root, startDesktop, stopDesktop, whenCursorConnected } from "./desktop-program";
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
let previousCursor: string | undefined;

test.beforeAll(async () => {
  test.setTimeout(120_000);
  mkdirSync(shots, { recursive: true });
  previousCursor = existsSync(cursorJson) ? readFileSync(cursorJson, "utf8") : undefined;
  rmSync(cursorJson, { force: true });
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  if (previousCursor === undefined) rmSync(cursorJson, { force: true });
  else writeFileSync(cursorJson, previousCursor);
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

import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { PACK_ROLES, writePackFolder } from "./cursor-files";
import { appData, appDataOnWindows, openSettingsWindow, overlayLog, pageInvoker, root, setAside, startDesktop, stopDesktop, whenCursorConnected } from "./desktop-program";
import { changedPixels, grabScreen, grabStillScreen, movePointer, skinAtPointer } from "./screen";
import { untilStill } from "../../web/e2e/settle";

// The mouse-skin page of the real program under Wine, used as the user does: a built-in skin
// chosen in the page is drawn at the pointer by the overlay program, the size slider redraws it,
// None removes it, a user skin with its click point is drawn, a pointer pack is applied in the
// Windows cursor mode and the overlay skin comes back with the overlay mode; cursor.json on disk
// follows each step.

const art = join(root, "build/windows/artwork");
const shots = join(root, "build/e2e/mouseskin");
const POINTER = { x: 700, y: 500 };
const [SKIN, EXT, OX, OY] = ["shou", "webp", 248, 208] as const;

const cursorJson = join(appData, "cursor.json");
type Stored = { skin?: unknown; size?: number; native_cursor_mode?: boolean; overlay_selection?: { id: string | null }; native_selection?: { id: string | null } };
const storedCursor = () => JSON.parse(readFileSync(cursorJson, "utf8")) as Stored;
const packsFolder = join(appData, "../../Local/com.dervaniapp.desktop/native-cursor-packs");
const folders = (dir: string) => (existsSync(dir) ? readdirSync(dir) : []);
const shot = (name: string) => grabScreen(join(shots, `${name}.png`));

/** Whether what changed against `empty` is the skin drawn `size` pixels wide with its hot spot on the pointer. */
function drawnAt(empty: string, size: number, name: string): string {
  return skinAtPointer(empty, shot(name), { image: join(art, "skins", `${SKIN}.${EXT}`), hotspotX: OX, hotspotY: OY, size, pointer: POINTER });
}

// The prefix is shared with the other Wine tests: the skin settings start from nothing here and
// what was there is put back afterwards.
let putBackCursor = () => {};
let packsBefore = new Set<string>();

test.beforeAll(async () => {
  test.setTimeout(120_000);
  mkdirSync(shots, { recursive: true });
  putBackCursor = setAside(cursorJson);
  packsBefore = new Set(folders(packsFolder));
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  putBackCursor();
  for (const f of folders(packsFolder)) if (!packsBefore.has(f)) rmSync(join(packsFolder, f), { recursive: true, force: true });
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
  const empty = await grabStillScreen(join(shots, "none.png"));

  // Chosen three times, for the median: the first load of the skin's image is the slow one.
  const takes: number[] = [];
  for (let round = 0; round < 3; round++) {
    if (round > 0) {
      await page.getByTestId("skin-item-none").click();
      await expect.poll(() => changedPixels(empty, shot(`none-${round}`)), { timeout: 30_000 }).toBe(0);
    }
    const clicked = performance.now();
    await page.getByTestId(`skin-item-${SKIN}`).click();
    await expect(page.getByTestId(`skin-item-${SKIN}`)).toHaveAttribute("aria-pressed", "true");
    // The default size, 167 px, is not written until the slider moves.
    await expect.poll(() => JSON.stringify(storedCursor().skin ?? null), { timeout: 10_000 }).toContain(`${SKIN}.${EXT}`);
    await expect.poll(() => drawnAt(empty, 167, `chosen-${round}`), { timeout: 40_000, intervals: [50] }).toBe("at the pointer");
    takes.push(performance.now() - clicked);
  }
  // Each includes one screen grab and compare (about a quarter of a second here).
  const median = [...takes].sort((a, b) => a - b)[1]!;
  const figure = `click to skin on the display: median ${median.toFixed(0)} ms of ${takes.map((t) => t.toFixed(0)).join(", ")}`;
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
  const empty = await grabStillScreen(join(shots, "user-empty.png"));

  await page.getByTestId("skin-item-upload").click();
  const editor = page.getByTestId("user-skin-editor");
  await editor.getByPlaceholder("请输入皮肤名称").fill("E2E skin");
  await editor.getByTestId("skin-image-normal").click();
  await expect(editor.getByTestId("skin-image-normal").locator("img")).toBeVisible();
  // The click point: the crosshair dragged to (60, 50) of the picture, shown unscaled in its box.
  await editor.getByRole("button", { name: "设置焦点" }).click();
  const pointDialog = page.getByRole("dialog", { name: "设置点击位置" });
  const boxImage = pointDialog.getByTestId("click-point-box").locator("img");
  await expect.poll(async () => Math.round((await boxImage.boundingBox())?.width ?? 0), { timeout: 10_000 }).toBe(200);
  await untilStill(pointDialog.getByTestId("click-point-box")); // the dialog's opening animation
  const crosshair = (await pointDialog.getByTestId("click-point-crosshair").boundingBox())!;
  const image = (await boxImage.boundingBox())!;
  await page.mouse.move(crosshair.x + crosshair.width / 2, crosshair.y + crosshair.height / 2);
  await page.mouse.down();
  await page.mouse.move(image.x + 60, image.y + 50, { steps: 5 });
  await page.mouse.up();
  await pointDialog.getByRole("button", { name: "确定" }).click();
  await expect(pointDialog).toBeHidden();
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
  expect([stored.offset_x, stored.offset_y, stored.size]).toEqual([60, 50, 200]);
  // Drawn at the size the page's slider holds (the test before left it at 310 px).
  const size = storedCursor().size ?? 167;
  const drawn = { image: picture, hotspotX: 60, hotspotY: 50, size, pointer: POINTER, imageSide: 200 };
  await expect.poll(() => skinAtPointer(empty, shot("user-chosen"), drawn), { timeout: 30_000 }).toBe("at the pointer");
  await page.getByTestId("skin-item-none").click();
  expect(await invoke("set_skin_always_visible", { visible: false })).toMatchObject({ ok: true });
});

/** The program's answer to the page's next call of `cmd`, with what the page sent. */
function callOf(page: Page, cmd: string) {
  return page
    .waitForResponse((r) => r.url().endsWith("/__ipc/invoke") && JSON.parse(r.request().postData() ?? "{}").cmd === cmd, { timeout: 60_000 })
    .then(async (r) => ({ sent: JSON.parse(r.request().postData()!).payload, reply: (await r.json()) as { ok: boolean; error?: string } }));
}

test("in the Windows cursor mode a user pack is listed first and applied once the overlay program has, and the overlay mode brings the overlay skin back", async ({ page }) => {
  test.setTimeout(300_000);
  // A full pack of 17 roles, made through the pack commands as the pack editor makes one.
  const fixture = join(appData, "e2e-skin-pack");
  rmSync(fixture, { recursive: true, force: true });
  writePackFolder(join(fixture, "Harbour"));
  expect(spawnSync("zip", ["-q", "-r", join(fixture, "Harbour.zip"), "Harbour"], { cwd: fixture }).status).toBe(0);
  await page.addInitScript(() => localStorage.setItem("i18n", JSON.stringify("en")));
  const settings = await openSettingsWindow();
  const invoke = await pageInvoker(page, settings);
  expect(await whenCursorConnected(page, () => invoke("set_skin_always_visible", { visible: true }))).toMatchObject({ ok: true });
  const read = await invoke("read_native_cursor_pack", { paths: [`${appDataOnWindows}\\e2e-skin-pack\\Harbour.zip`], draftId: null });
  expect(read.ok, JSON.stringify(read.error)).toBe(true);
  const draft = read.value as { draftId: string; matches: Record<string, { id: string }> };
  expect(Object.keys(draft.matches).sort()).toEqual([...PACK_ROLES].sort());
  const roles = Object.fromEntries(Object.entries(draft.matches).map(([role, match]) => [role, match.id]));
  const saved = await invoke("save_native_cursor_pack", { draftId: draft.draftId, name: "Harbour", roles, hotspots: {}, packId: null });
  expect(saved.ok, JSON.stringify(saved.error)).toBe(true);
  const pack = saved.value as { id: string };
  // A second pack from the same draft, to be deleted while the first one is applied.
  const spare = (await invoke("save_native_cursor_pack", { draftId: draft.draftId, name: "Spare", roles, hotspots: {}, packId: null })).value as { id: string };
  expect(spare?.id).toBeTruthy();
  expect((await invoke("discard_native_cursor_draft", { draftId: draft.draftId })).ok).toBe(true);

  movePointer(POINTER.x, POINTER.y);
  const route = new URL(settings.url);
  route.pathname = "/settings/mouseskin";
  await page.goto(route.toString());
  await page.getByTestId("skin-item-none").click();
  // The Windows cursor mode was last left with the system pointers: under Wine a pack cannot be
  // applied over another applied one (the scheme reload between them is refused), so the switch
  // to that mode below must not carry the overlay skin over as its built-in pack.
  const rid = (await invoke("plugin:store|load", { path: "cursor.json" })).value;
  expect((await invoke("plugin:store|set", { rid, key: "native_selection", value: { id: null, skin: null, size: 167 } })).ok).toBe(true);
  expect((await invoke("plugin:store|save", { rid })).ok).toBe(true);
  await page.getByTestId(`skin-item-${SKIN}`).click();
  await expect.poll(() => JSON.stringify(storedCursor().skin ?? null), { timeout: 10_000 }).toContain(`${SKIN}.${EXT}`);
  const size = storedCursor().size ?? 167;

  // Into the Windows cursor mode: the overlay skin is kept aside, the remembered system pointers come back.
  await page.getByRole("radio", { name: /Replace system pointers/ }).click();
  await expect(page.getByText("Native mode active")).toBeVisible({ timeout: 30_000 });
  await expect.poll(() => storedCursor().native_cursor_mode, { timeout: 10_000 }).toBe(true);
  expect(storedCursor().overlay_selection?.id).toBe(SKIN);
  expect(storedCursor().skin).toBeUndefined();
  const items = page.getByTestId("skin-list").locator("[data-testid^='skin-item-']");
  // The user packs first, after the default and add items, before every built-in pack.
  await expect(page.getByTestId(`skin-item-${pack.id}`)).toBeVisible({ timeout: 30_000 });
  const listed = await items.evaluateAll((all) => all.map((item) => item.getAttribute("data-testid")));
  expect(listed.slice(2, 4).sort()).toEqual([`skin-item-${pack.id}`, `skin-item-${spare.id}`].sort());
  expect(listed.length).toBeGreaterThan(4);
  await expect(page.getByTestId("skin-item-default")).toHaveAttribute("aria-pressed", "true");
  // Their previews, files of the pack folders and of the installation, are shown.
  for (const id of [pack.id, SKIN]) {
    const preview = page.getByTestId(`skin-item-${id}`).getByTestId("pack-thumbnail");
    await expect.poll(() => preview.evaluate((img) => (img as HTMLImageElement).naturalWidth).catch(() => 0), { timeout: 20_000 }).toBeGreaterThan(0);
  }

  // Chosen: the page's set_skin waits for the overlay program's answer, and only then is it stored and selected.
  const applied = callOf(page, "set_skin");
  const clicked = Date.now();
  await page.getByTestId(`skin-item-${pack.id}`).click();
  const { sent, reply } = await applied;
  const applyMs = Date.now() - clicked;
  expect(reply, JSON.stringify(reply)).toMatchObject({ ok: true });
  expect(sent.waitForNative).toBe(true);
  expect(Object.keys(sent.data.native_pack).sort()).toEqual([...PACK_ROLES].sort());
  await expect(page.getByTestId(`skin-item-${pack.id}`)).toHaveAttribute("aria-pressed", "true");
  const stored = storedCursor().skin as { native_pack: Record<string, string> };
  expect(Object.keys(stored.native_pack).sort()).toEqual([...PACK_ROLES].sort());
  console.log(`mouse-skin page benchmark: a 17-role pack applied in the Windows cursor mode in ${applyMs} ms (click to answer)`);

  // The pack that is not applied is deleted from its editor: a plain warning, then its folder goes.
  expect(existsSync(join(packsFolder, spare.id, "pack.json"))).toBe(true);
  await page.getByTestId(`skin-item-${spare.id}`).hover();
  await page.getByRole("button", { name: "Edit Spare" }).click();
  const editor = page.getByTestId("pack-editor");
  await expect(editor.getByText("Edit pointer skin")).toBeVisible({ timeout: 30_000 });
  await editor.getByRole("button", { name: "Delete" }).click();
  const alert = page.getByTestId("pack-delete-alert");
  await expect(alert).toContainText("Deleting “Spare” is permanent.");
  await alert.getByRole("button", { name: "Confirm" }).click();
  await expect(editor).toBeHidden({ timeout: 30_000 });
  await expect(page.getByTestId(`skin-item-${spare.id}`)).toHaveCount(0);
  expect(existsSync(join(packsFolder, spare.id))).toBe(false);
  await expect(page.getByTestId(`skin-item-${pack.id}`)).toHaveAttribute("aria-pressed", "true");
  expect(Object.keys((storedCursor().skin as { native_pack: object }).native_pack)).toHaveLength(17);

  // Back to the overlay mode: the pack is remembered for its mode and the overlay skin is sent
  // again. Wine refuses to put the system pointers back (SPI_SETCURSORS), so the overlay program
  // keeps its window hidden from here on: the skin is checked in its log, not on the display.
  const modeLines = () => overlayLog().match(/ChangeNativeCursorMode: [^\r\n]*/g) ?? [];
  const linesBefore = modeLines().length;
  await page.getByRole("radio", { name: /Overlay skin/ }).click();
  await expect(page.getByText("Native mode active")).toBeHidden({ timeout: 30_000 });
  await expect.poll(() => storedCursor().native_cursor_mode, { timeout: 10_000 }).toBe(false);
  expect(JSON.stringify(storedCursor().skin ?? null)).toContain(`${SKIN}.${EXT}`);
  expect(storedCursor().native_selection?.id).toBe(pack.id);
  await expect(page.getByTestId(`skin-item-${SKIN}`)).toHaveAttribute("aria-pressed", "true");
  await expect.poll(() => modeLines().slice(linesBefore), { timeout: 20_000 }).toEqual([`ChangeNativeCursorMode: native=false, skin=true, size=${size}`]);

  await page.getByTestId("skin-item-none").click();
  expect(await invoke("set_skin_always_visible", { visible: false })).toMatchObject({ ok: true });
  rmSync(fixture, { recursive: true, force: true });
});

import { expect, test } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { openSettingsWindow, pageInvoker, root, startDesktop, stopDesktop, whenCursorConnected } from "./desktop-program";
import { grabScreen, grabStillScreen, movePointer, skinAtPointer } from "./screen";

// The built-in skins and cursor packs as the built program ships them, applied through the page
// commands against the real program under Wine.

const bin = join(root, "build/windows/bin");
const art = join(root, "build/windows/artwork");
const onWindows = (path: string) => "Z:" + path.replace(/\//g, "\\");
const skins: [string, string, number, number][] = JSON.parse(readFileSync(join(root, "artwork/skins.json"), "utf8"));
const catalog = JSON.parse(readFileSync(join(root, "desktop/native_cursor_pack/catalog.json"), "utf8"));
const shots = join(root, "build/e2e/builtin");
const SIZE = 64;
const POINTER = { x: 400, y: 300 };

function builtinSkin([id, ext, x, y]: [string, string, number, number]) {
  const path = (suffix: string) => onWindows(join(bin, "resources/skins", `${id}${suffix}.${ext}`));
  return { encrypted: true, normal: path(""), left: path("_left"), right: path("_right"), offset_x: x, offset_y: y, size: 2000 };
}

function screenshot(name: string): string {
  return grabScreen(join(shots, `${name}.png`));
}

test.beforeAll(async () => {
  test.setTimeout(120_000);
  mkdirSync(shots, { recursive: true });
  await startDesktop();
});

test.afterAll(stopDesktop);

test("every built-in skin is drawn by the overlay program with its hot spot at the pointer", async ({ page }) => {
  test.setTimeout(300_000);
  const invoke = await pageInvoker(page, await openSettingsWindow());
  expect(await whenCursorConnected(page, () => invoke("set_skin_size", { size: SIZE }))).toMatchObject({ ok: true });
  expect(await invoke("set_skin_always_visible", { visible: true })).toMatchObject({ ok: true });
  movePointer(POINTER.x, POINTER.y);
  expect(await invoke("set_skin", { data: null })).toMatchObject({ ok: true });
  const empty = await grabStillScreen(join(shots, "none.png"));

  for (const skin of skins) {
    expect(await invoke("set_skin", { data: builtinSkin(skin) }), skin[0]).toMatchObject({ ok: true });
  }
  // Three of them looked at on the screen: what changed is where the image, drawn at its size with
  // its hot spot on the pointer, has visible pixels.
  for (const skin of [skins[0], skins[11], skins[23]]) {
    const [id, ext, ox, oy] = skin;
    expect(await invoke("set_skin", { data: builtinSkin(skin) })).toMatchObject({ ok: true });
    const drawn = { image: join(art, "skins", `${id}.${ext}`), hotspotX: ox, hotspotY: oy, size: SIZE, pointer: POINTER };
    await expect.poll(() => skinAtPointer(empty, screenshot(id), drawn), { message: id, timeout: 15_000 }).toBe("at the pointer");
  }
  expect(await invoke("set_skin", { data: null })).toMatchObject({ ok: true });
  expect(await invoke("set_skin_always_visible", { visible: false })).toMatchObject({ ok: true });
});

test("every built-in cursor pack is applied in Windows cursor mode", async ({ page }) => {
  test.setTimeout(300_000);
  const invoke = await pageInvoker(page, await openSettingsWindow());
  const entered = await whenCursorConnected(page, () => invoke("set_native_cursor_mode", { enabled: true, data: null, size: 48 }));
  expect(entered).toMatchObject({ ok: true });
  const listed = await invoke("list_native_cursor_packs");
  expect(listed).toMatchObject({ ok: true });
  const builtin = (listed.value as { id: string; builtin: boolean; skin: unknown }[]).filter((p) => p.builtin);
  expect(builtin.map((p) => p.id)).toEqual(catalog.packs.map((p: { id: string }) => p.id));
  // Every file of a pack is loaded by Windows' own loaders before anything is handed over, and a
  // file refused there fails as "Could not prepare the system cursor skin: ...". Going from one
  // pack to the next reloads the cursor scheme first, which Wine refuses (SPI_SETCURSORS): after
  // the first pack that refusal, and only that, is what a good pack can answer here.
  for (const [i, pack] of builtin.entries()) {
    const applied = await invoke("set_skin", { data: pack.skin, waitForNative: true });
    const outcome = applied.ok ? "applied" : applied.error;
    if (i === 0) expect(outcome, pack.id).toBe("applied");
    else expect(["applied", "Could not reload the Windows cursor scheme"], `${pack.id}: ${outcome}`).toContain(outcome);
  }
  expect(await invoke("set_native_cursor_mode", { enabled: false, data: null, size: 48 })).toMatchObject({ ok: true });
});

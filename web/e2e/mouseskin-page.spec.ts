import { expect, test, type Page } from "@playwright/test";
import { afterInputDispatched, untilStill } from "./settle";
import { pngBase64 } from "./png-fixture";
import { BUILTIN_SKINS } from "../src/shell/builtin-skins";
import { callsOf, commandsOf, storeOf, withSettingsMock } from "./settings-mock";

const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });
const USER_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

/**
 * Page settings before the first load, a tiny file system behind the fs and path plug-ins, and a
 * file dialog that answers the queued paths one by one.
 */
function pageSide(local: Record<string, unknown>, files: Record<string, string> = {}, picks: string[] = []) {
  return `
    for (const [k, v] of Object.entries(${JSON.stringify(local)})) if (!sessionStorage.getItem("seeded")) localStorage.setItem(k, JSON.stringify(v));
    sessionStorage.setItem("seeded", "1");
    const files = ${JSON.stringify(files)};
    const picks = ${JSON.stringify(picks)};
    window.__files = files;
    answers["plugin:path|resolve_directory"] = (p) => (p.directory === "resource" ? "C:/app/" : "C:/local/") + p.path;
    answers["plugin:dialog|open"] = () => picks.shift() ?? null;
    answers["plugin:fs|read_file"] = (p) => { if (!(p.path in files)) throw "no file " + p.path; return files[p.path]; };
    answers["plugin:fs|exists"] = (p) => Object.keys(files).some((f) => f === p.path || f.startsWith(p.path + "/"));
    answers["plugin:fs|mkdir"] = () => null;
    answers["plugin:fs|copy_file"] = (p) => { files[p.toPath] = files[p.fromPath]; return null; };
    answers["plugin:fs|write_text_file"] = (p) => { files[p.path] = p.data; return null; };
    answers["plugin:fs|read_text_file"] = (p) => { if (!(p.path in files)) throw "no file " + p.path; return files[p.path]; };
    answers["plugin:fs|remove"] = () => null;
  `;
}

const skinCommands = {
  set_skin: { value: null },
  set_system_cursor_visible: { value: null },
  set_skin_size: { value: null },
  set_skin_opacity: { value: null },
};
const local = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const payloadsOf = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);

test.describe("overlay mode", () => {
  test("without a skin the sliders are disabled and the block hidden; choosing a skin applies it and reveals the block", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({ cursor: null, "cursor.visible": true }),
    });
    await page.goto("/settings/mouseskin");
    await expect(page.getByRole("radio", { name: /Overlay skin/ })).toBeChecked();
    await expect(page.getByRole("slider", { name: "Size" })).toBeDisabled();
    await expect(page.getByRole("slider", { name: "Opacity" })).toBeDisabled();
    await expect(page.getByTestId("overlay-block")).toBeHidden();
    await expect(page.getByTestId("skin-item-none")).toHaveAttribute("aria-pressed", "true");

    await page.getByTestId("skin-item-shou").click();
    await expect(page.getByTestId("skin-item-shou")).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByTestId("overlay-block")).toBeVisible();
    await expect(page.getByRole("slider", { name: "Size" })).toBeEnabled();
    expect(await payloadsOf(page, "set_skin")).toEqual([
      {
        data: {
          encrypted: true,
          normal: "C:/app/resources/skins/shou.webp",
          left: "C:/app/resources/skins/shou_left.webp",
          right: "C:/app/resources/skins/shou_right.webp",
          size: 2000,
          offset_x: 248,
          offset_y: 208,
        },
      },
    ]);
    expect((await storeOf(page, "cursor.json")).skin).toMatchObject({
      normal: "C:/app/resources/skins/shou.webp",
    });
    expect(await local(page, "cursor")).toBe("shou");
    expect(await local(page, "canvas.cursorVisible")).toBe(false);
  });

  test("clicking the selected built-in skin only hides the canvas pointer", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({ cursor: "shou", "canvas.cursorVisible": true }),
    });
    await page.goto("/settings/mouseskin");
    await page.getByTestId("skin-item-shou").click();
    await expect.poll(() => local(page, "canvas.cursorVisible")).toBe(false);
    expect(await commandsOf(page)).not.toContain("set_skin");
    expect(await local(page, "cursor")).toBe("shou");
  });

  test("None shows the pointer, clears the skin and shows the canvas pointer", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      stores: { "cursor.json": { skin: { normal: "x" } } },
      extra: pageSide({
        cursor: "shou",
        "cursor.visible": false,
        "canvas.cursorVisible": false,
      }),
    });
    await page.goto("/settings/mouseskin");
    await page.getByTestId("skin-item-none").click();
    await expect.poll(() => local(page, "cursor")).toBe(null);
    expect(await payloadsOf(page, "set_system_cursor_visible")).toEqual([{ visible: true }]);
    expect(await payloadsOf(page, "set_skin")).toEqual([{}]);
    expect("skin" in (await storeOf(page, "cursor.json"))).toBe(false);
    expect(await local(page, "canvas.cursorVisible")).toBe(true);
    expect(await local(page, "cursor.visible")).toBe(true);
    await expect(page.getByTestId("overlay-block")).toBeHidden();
  });

  test("the opacity slider shows the stored opacity turned round and stores what it sends; a refused change stores nothing", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      stores: { "cursor.json": { opacity: 0.6 } },
      extra:
        pageSide({ cursor: "shou" }) +
        `
        let refuse = false;
        answers["set_skin_opacity"] = () => { if (refuse) throw "pipe closed"; return null; };
        window.__refuseOpacity = () => (refuse = true);`,
    });
    await page.goto("/settings/mouseskin");
    const slider = page.getByRole("slider", { name: "Opacity" });
    await expect(slider).toBeEnabled();
    // 60 % opacity is shown as 40 on the 0 to 90 scale.
    await expect(slider).toHaveValue("40");
    await slider.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => payloadsOf(page, "set_skin_opacity")).toEqual([{ opacity: 0.59 }, { opacity: 0.58 }]);
    await expect.poll(async () => (await storeOf(page, "cursor.json")).opacity).toBe(0.58);
    await page.keyboard.press("End");
    await expect(slider).toHaveValue("90");
    await expect.poll(async () => (await storeOf(page, "cursor.json")).opacity).toBe(0.1);

    await page.evaluate(() => (window as unknown as { __refuseOpacity: () => void }).__refuseOpacity());
    await page.keyboard.press("Home");
    await expect.poll(async () => (await payloadsOf(page, "set_skin_opacity")).at(-1)).toEqual({ opacity: 1 });
    // A size change answered after the refusal: its write follows any the refused opacity made.
    const size = (await storeOf(page, "cursor.json")).size;
    await page.getByRole("slider", { name: "Size", exact: true }).focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(async () => (await storeOf(page, "cursor.json")).size).not.toBe(size);
    expect((await storeOf(page, "cursor.json")).opacity).toBe(0.1);
  });

  test("without a stored opacity the slider starts at 10 (90 % opaque)", async ({ page }) => {
    await withSettingsMock(page, { answers: skinCommands, extra: pageSide({ cursor: "shou" }) });
    await page.goto("/settings/mouseskin");
    await expect(page.getByRole("slider", { name: "Opacity" })).toHaveValue("10");
  });

  test("cancelling the restart notice keeps the new top-most value and restarts nothing", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({ cursor: "shou", "cursor.top": true }),
    });
    await page.goto("/settings/mouseskin");
    await page.getByRole("switch", { name: "Top-most Cursor" }).click();
    const notice = page.getByTestId("restart-notice");
    await expect(notice).toContainText("Successfully disabled. Changes will take effect after restarting");
    // Clicking beside it does not dismiss it.
    await page.mouse.click(5, 5);
    await expect(notice).toBeVisible();
    await notice.getByRole("button", { name: "Cancel" }).click();
    await expect(notice).toBeHidden();
    expect((await storeOf(page, "cursor.json")).topcursor).toBe(false);
    expect(await local(page, "cursor.top")).toBe(false);
    await expect(page.getByRole("switch", { name: "Top-most Cursor" })).not.toBeChecked();
    expect(await commandsOf(page)).not.toContain("plugin:process|restart");
  });
});

test.describe("before cursor.json answers", () => {
  // The mode's read of cursor.json waits until the test lets it go.
  const heldMode = `
    let release;
    const held = new Promise((done) => (release = done));
    window.__releaseMode = () => release();
    answers["plugin:store|get"] = (p) =>
      p.key === "native_cursor_mode" ? held.then(() => bridge.builtinAnswer("plugin:store|get", p)) : bridge.builtinAnswer("plugin:store|get", p);
  `;
  const pack = { id: "p1", name: "Ocean", thumbnail: "", builtin: false, skin: { encrypted: false, normal: "C:/packs/p1/arrow.cur", left: "", right: "", offset_x: 0, offset_y: 0, size: 32, native_pack: {} } };
  const cases = [
    { stored: "overlay", nativeMode: false, cursor: "shou", marked: "skin-item-shou" },
    { stored: "native", nativeMode: true, cursor: "p1", marked: "skin-item-p1" },
  ];
  for (const c of cases) {
    test(`with the ${c.stored} mode stored, the built-in skins show at once, unmarked and inert, and the stored choice is marked once it answers`, async ({ page }) => {
      await withSettingsMock(page, {
        answers: { ...skinCommands, list_native_cursor_packs: { value: [pack] } },
        stores: { "cursor.json": { native_cursor_mode: c.nativeMode } },
        extra: pageSide({ cursor: c.cursor }) + heldMode,
      });
      await page.goto("/settings/mouseskin");
      const list = page.getByTestId("skin-list");
      await expect(list.getByRole("button")).toHaveCount(2 + BUILTIN_SKINS.length);
      await expect(page.getByTestId("skin-item-shou")).toBeVisible();
      await expect(list.locator('[aria-pressed="true"]')).toHaveCount(0);
      await expect(page.getByRole("radio", { name: /Overlay skin/ })).toBeDisabled();
      // A click meanwhile changes nothing.
      await page.getByTestId("skin-item-gangbi").click({ force: true });
      await afterInputDispatched(page);
      expect(await commandsOf(page)).not.toContain("set_skin");
      expect(await local(page, "cursor")).toBe(c.cursor);

      await page.evaluate(() => (window as unknown as { __releaseMode: () => void }).__releaseMode());
      await expect(page.getByTestId(c.marked)).toHaveAttribute("aria-pressed", "true");
      await expect(list.locator('[aria-pressed="true"]')).toHaveCount(1);
      await expect(page.getByRole("radio", { name: c.nativeMode ? /Replace system pointers/ : /Overlay skin/ })).toBeChecked();
    });
  }
});

test.describe("native mode", () => {
  const pack = {
    id: "p1",
    name: "Ocean",
    thumbnail: "",
    builtin: false,
    skin: {
      encrypted: false,
      normal: "C:/packs/p1/arrow.cur",
      left: "",
      right: "",
      offset_x: 0,
      offset_y: 0,
      size: 32,
      native_pack: { Arrow: "C:/packs/p1/arrow.cur" },
    },
  };

  test("switching modes sends the remembered selection and takes its id and size; a failure shows the error", async ({ page }) => {
    const nativeSkin = { ...pack.skin };
    await withSettingsMock(page, {
      answers: { ...skinCommands, list_native_cursor_packs: { value: [pack] } },
      stores: {
        "cursor.json": {
          native_cursor_mode: false,
          skin: { normal: "C:/app/resources/skins/shou.webp" },
          size: 167,
          native_selection: { id: "p1", skin: nativeSkin, size: 310 },
        },
      },
      extra:
        pageSide({ cursor: "shou", "skin.size": 30 }) +
        `
        let fail = false;
        answers["set_native_cursor_mode"] = (p) => { if (fail) throw "pipe closed"; return p.data ?? null; };
        window.__failModeSwitch = () => (fail = true);`,
    });
    await page.goto("/settings/mouseskin");
    await page.getByRole("radio", { name: /Replace system pointers/ }).click();
    await expect(page.getByText("Native mode active")).toBeVisible();
    await expect(page.getByTestId("skin-item-p1")).toHaveAttribute("aria-pressed", "true");
    expect(await payloadsOf(page, "set_native_cursor_mode")).toEqual([{ enabled: true, data: nativeSkin, size: 310 }]);
    expect(await local(page, "skin.size")).toBe(60);
    expect((await storeOf(page, "cursor.json")).overlay_selection).toMatchObject({ id: "shou", size: 167 });

    await page.evaluate(() => (window as unknown as { __failModeSwitch: () => void }).__failModeSwitch());
    await page.getByRole("radio", { name: /Overlay skin/ }).click();
    await expect(toast(page, "Could not switch system cursor mode")).toBeVisible();
    await expect(page.getByRole("radio", { name: /Replace system pointers/ })).toBeChecked();
    expect(await local(page, "cursor")).toBe("p1");
  });

  test("the size is sent only when the slider is released, and not when released on the stored value", async ({ page }) => {
    await withSettingsMock(page, {
      answers: { ...skinCommands, list_native_cursor_packs: { value: [pack] } },
      stores: {
        "cursor.json": { native_cursor_mode: true, skin: pack.skin, size: 167 },
      },
      extra: pageSide({ cursor: "p1", "skin.size": 30 }),
    });
    await page.goto("/settings/mouseskin");
    await expect(page.getByText("Native mode active")).toBeVisible();
    const slider = page.getByRole("slider", { name: "Pointer size" });
    await expect(slider).toBeEnabled();
    const box = (await slider.boundingBox())!;
    const at = (p: number) => box.x + (box.width * p) / 100;
    const y = box.y + box.height / 2;

    await page.mouse.move(at(30), y);
    await page.mouse.down();
    await page.mouse.move(at(45), y, { steps: 4 });
    await page.mouse.move(at(60), y, { steps: 4 });
    await afterInputDispatched(page);
    expect(await commandsOf(page)).not.toContain("set_skin_size");
    await page.mouse.up();
    await expect.poll(() => payloadsOf(page, "set_skin_size")).toHaveLength(1);
    const [sent] = await payloadsOf(page, "set_skin_size");
    expect(sent!.waitForNative).toBe(true);
    const position = await local(page, "skin.size");
    expect(Math.abs(position - 60)).toBeLessThanOrEqual(2);
    expect(sent!.size).toBe(Math.round(24 + (position / 100) * 476));

    // Pressing and releasing where the stored value already is sends nothing.
    const again = await slider.boundingBox();
    await page.mouse.move(again!.x + (again!.width * position) / 100, y);
    await page.mouse.down();
    await page.mouse.up();
    await afterInputDispatched(page);
    expect(await payloadsOf(page, "set_skin_size")).toHaveLength(1);
  });

  for (const [selected, expected, what] of [
    [null, "p2", "with nothing selected the pack stored as the skin is selected on load"],
    ["p1", "p1", "a selection already made is kept on load"],
  ] as const) {
    test(what, async ({ page }) => {
      const other = { ...pack, id: "p2", name: "Other", skin: { ...pack.skin, normal: "C:/packs/p2/arrow.cur" } };
      await withSettingsMock(page, {
        answers: { ...skinCommands, list_native_cursor_packs: { value: [pack, other] } },
        stores: { "cursor.json": { native_cursor_mode: true, skin: other.skin } },
        extra: `localStorage.setItem("cursor", ${JSON.stringify(JSON.stringify(selected))});`,
      });
      await page.goto("/settings/mouseskin");
      await expect(page.getByTestId(`skin-item-${expected}`)).toHaveAttribute("aria-pressed", "true");
      await expect.poll(() => local(page, "cursor")).toBe(expected);
      // Selecting it on load applies nothing: the program applied the stored skin at start.
      expect(await commandsOf(page)).not.toContain("set_skin");
    });
  }

  test("each pack shows its preview, read from the file its record names", async ({ page }) => {
    const withPreview = { ...pack, thumbnail: "C:/packs/p1/preview.png" };
    await withSettingsMock(page, {
      answers: { ...skinCommands, list_native_cursor_packs: { value: [withPreview] } },
      stores: { "cursor.json": { native_cursor_mode: true } },
      extra: pageSide({ cursor: null }, { "C:/packs/p1/preview.png": pngBase64(48, 48) }),
    });
    await page.goto("/settings/mouseskin");
    const preview = page.getByTestId("skin-item-p1").getByTestId("pack-thumbnail");
    await expect(preview).toHaveAttribute("src", /^data:image\/png;base64,/);
    await expect.poll(() => preview.evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(48);
  });

  test("while one Windows cursor change waits for the cursor program, no second one starts", async ({ page }) => {
    const other = { ...pack, id: "p2", name: "Other", skin: { ...pack.skin, normal: "C:/packs/p2/arrow.cur" } };
    await withSettingsMock(page, {
      answers: { ...skinCommands, list_native_cursor_packs: { value: [pack, other] } },
      stores: { "cursor.json": { native_cursor_mode: true, size: 167 } },
      extra:
        pageSide({ cursor: null, "skin.size": 30 }) +
        `
        // The first apply waits until the test lets it finish; later ones answer at once.
        let release = null;
        answers["set_skin"] = () => (release ? null : new Promise((done) => (release = () => done(null))));
        window.__releaseSetSkin = () => release();`,
    });
    await page.goto("/settings/mouseskin");
    await page.getByTestId("skin-item-p1").click();
    await expect.poll(() => payloadsOf(page, "set_skin")).toHaveLength(1);
    // Waiting: the mode choice, the size, the list and the add item refuse to start another change.
    for (const id of ["p2", "default", "add"]) await expect(page.getByTestId(`skin-item-${id}`)).toBeDisabled();
    await expect(page.getByRole("slider", { name: "Pointer size" })).toBeDisabled();
    await expect(page.getByRole("radio", { name: /Overlay skin/ })).toBeDisabled();
    await page.getByTestId("skin-item-p2").click({ force: true });
    await page.getByRole("radio", { name: /Overlay skin/ }).click({ force: true });
    await page.getByRole("slider", { name: "Pointer size" }).press("ArrowRight", { timeout: 2_000 }).catch(() => {});
    await afterInputDispatched(page);
    expect(await payloadsOf(page, "set_skin")).toHaveLength(1);
    for (const cmd of ["set_native_cursor_mode", "set_skin_size"]) expect(await commandsOf(page)).not.toContain(cmd);

    await page.evaluate(() => (window as unknown as { __releaseSetSkin: () => void }).__releaseSetSkin());
    await expect(page.getByTestId("skin-item-p1")).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByTestId("skin-item-p2")).toBeEnabled();
    await page.getByTestId("skin-item-p2").click();
    await expect(page.getByTestId("skin-item-p2")).toHaveAttribute("aria-pressed", "true");
    expect((await payloadsOf(page, "set_skin")).map((p) => (p.data as { normal: string }).normal)).toEqual([pack.skin.normal, other.skin.normal]);
  });

  test("lists user packs and applies a chosen one, waiting for the cursor program", async ({ page }) => {
    await withSettingsMock(page, {
      answers: { ...skinCommands, list_native_cursor_packs: { value: [pack] } },
      stores: { "cursor.json": { native_cursor_mode: true } },
      extra: pageSide({ cursor: null }),
    });
    await page.goto("/settings/mouseskin");
    await expect(page.getByTestId("skin-item-default")).toHaveAttribute("aria-pressed", "true");
    await page.getByTestId("skin-item-p1").click();
    await expect(page.getByTestId("skin-item-p1")).toHaveAttribute("aria-pressed", "true");
    expect(await payloadsOf(page, "set_skin")).toEqual([{ data: pack.skin, waitForNative: true }]);
  });
});

test.describe("user skins", () => {
  const files = {
    "C:/pick/a64.png": pngBase64(64, 64),
    "C:/pick/a256.png": pngBase64(256, 256),
    "C:/pick/b512.png": pngBase64(512, 512),
    "C:/pick/wide.png": pngBase64(300, 200),
  };
  const openEditor = async (page: Page) => {
    await page.goto("/settings/mouseskin");
    await page.getByTestId("skin-item-upload").click();
    return page.getByTestId("user-skin-editor");
  };

  test("editing the skin in use is refused", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({
        cursor: USER_ID,
        local_cursors: [{ id: USER_ID, name: "Mine", thumbnail: "" }],
      }),
    });
    await page.goto("/settings/mouseskin");
    await page.getByTestId(`skin-item-${USER_ID}`).hover();
    await page.getByRole("button", { name: "Edit" }).click();
    await expect(toast(page, "Cannot modify a skin that's currently in use")).toBeVisible();
    await expect(page.getByTestId("user-skin-editor")).toHaveCount(0);
    expect(await commandsOf(page)).not.toContain("plugin:fs|read_text_file");
  });

  test("a 300 × 200 image is refused and leaves the tile empty", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({}, files, ["C:/pick/wide.png"]),
    });
    const editor = await openEditor(page);
    await editor.getByTestId("skin-image-normal").click();
    await expect(toast(page, "Image must have 1:1 ratio")).toBeVisible();
    await expect(editor.getByTestId("skin-image-normal").locator("img")).toHaveCount(0);
    await expect(editor.getByTestId("skin-image-left")).toBeDisabled();
  });

  test("a 512 px left image after a 256 px default stores size 512, and the skin is listed first", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide(
        {
          local_cursors: [
            {
              id: "1f8fad5b-d9cb-469f-a165-70867728950e",
              name: "Older",
              thumbnail: "",
            },
          ],
        },
        files,
        ["C:/pick/a256.png", "C:/pick/b512.png"],
      ),
    });
    const editor = await openEditor(page);
    await editor.getByPlaceholder("Enter skin name").fill("My arrow skin");
    await editor.getByTestId("skin-image-normal").click();
    await expect(editor.getByTestId("skin-image-normal").locator("img")).toBeVisible();
    await editor.getByTestId("skin-image-left").click();
    await expect(editor.getByTestId("skin-image-left").locator("img")).toBeVisible();
    await editor.getByRole("button", { name: "Confirm" }).click();
    await expect(editor).toBeHidden();

    const written = (await payloadsOf(page, "plugin:fs|write_text_file"))[0]!;
    const record = JSON.parse(String(written.data));
    expect(record.size).toBe(512);
    expect(record.offset).toEqual({ x: 51.2, y: 51.2 });
    expect(record.thumbnail).toBe(record.normal);
    expect(String(written.path)).toMatch(/^C:\/local\/skins\/[0-9a-f-]{36}\/skin\.json$/);
    const listed = await local(page, "local_cursors");
    expect(listed.map((s: { name: string }) => s.name)).toEqual(["My arrow skin", "Older"]);
    expect(listed[0].thumbnail).toMatch(/^data:image\/png;base64,/);
    await expect(page.getByTestId(`skin-item-${listed[0].id}`)).toContainText("My arrow");
    // Saving does not apply the skin.
    expect(await commandsOf(page)).not.toContain("set_skin");
  });

  test("closing the click-point dialog without confirming resets the point to 0.1, 0.1", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({}, files, ["C:/pick/a256.png"]),
    });
    const editor = await openEditor(page);
    await editor.getByPlaceholder("Enter skin name").fill("Dot");
    await editor.getByTestId("skin-image-normal").click();
    const crosshair = page.getByTestId("click-point-crosshair");
    const dragTo = async (x: number, y: number) => {
      await editor.getByRole("button", { name: "Set Focus" }).click();
      await untilStill(page.getByTestId("click-point-box")); // the dialog's opening animation
      const start = (await crosshair.boundingBox())!;
      const boxAt = (await page.getByTestId("click-point-box").boundingBox())!;
      await page.mouse.move(start.x + 16, start.y + 16);
      await page.mouse.down();
      await page.mouse.move(boxAt.x + x, boxAt.y + y, { steps: 5 });
      await page.mouse.up();
    };
    // The crosshair's centre inside the box (its style, unaffected by the dialog's opening animation).
    const crosshairCentre = () =>
      crosshair.evaluate((el) => [parseFloat((el as HTMLElement).style.left), parseFloat((el as HTMLElement).style.top)].map(Math.round));

    const pointDialog = page.getByRole("dialog", { name: "Set Click Point" });
    // A confirmed point is kept and shown again.
    await dragTo(160, 240);
    expect(await crosshairCentre()).toEqual([160, 240]);
    await pointDialog.getByRole("button", { name: "Confirm" }).click();
    await editor.getByRole("button", { name: "Set Focus" }).click();
    expect(await crosshairCentre()).toEqual([160, 240]);
    // Closing in any other way drops it, even the confirmed one.
    await pointDialog.getByRole("button", { name: "Close" }).click();
    await expect(pointDialog).toBeHidden();
    await editor.getByRole("button", { name: "Set Focus" }).click();
    // (0.1, 0.1) of the 256 px image, shown unscaled.
    expect(await crosshairCentre()).toEqual([26, 26]);
    await pointDialog.getByRole("button", { name: "Close" }).click();

    await editor.getByRole("button", { name: "Confirm" }).click();
    await expect(editor).toBeHidden();
    const record = JSON.parse(String((await payloadsOf(page, "plugin:fs|write_text_file"))[0]!.data));
    expect(record.offset).toEqual({ x: 25.6, y: 25.6 });
  });

  test("on an image smaller than the box the click point is where the crosshair sits on the image", async ({ page }) => {
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide({}, files, ["C:/pick/a64.png"]),
    });
    const editor = await openEditor(page);
    await editor.getByPlaceholder("Enter skin name").fill("Small");
    await editor.getByTestId("skin-image-normal").click();
    await editor.getByRole("button", { name: "Set Focus" }).click();
    await untilStill(page.getByTestId("click-point-box")); // the dialog's opening animation
    const crosshair = page.getByTestId("click-point-crosshair");
    const image = (await page.getByTestId("click-point-box").locator("img").boundingBox())!;
    expect(Math.round(image.width)).toBe(64);
    const start = (await crosshair.boundingBox())!;
    await page.mouse.move(start.x + 16, start.y + 16);
    await page.mouse.down();
    // Three quarters across and a quarter down the 64 px image.
    await page.mouse.move(image.x + 48, image.y + 16, { steps: 5 });
    await page.mouse.up();
    await page.getByRole("dialog", { name: "Set Click Point" }).getByRole("button", { name: "Confirm" }).click();
    await editor.getByRole("button", { name: "Confirm" }).click();
    await expect(editor).toBeHidden();
    const record = JSON.parse(String((await payloadsOf(page, "plugin:fs|write_text_file"))[0]!.data));
    expect(record.size).toBe(64);
    expect(record.offset).toEqual({ x: 48, y: 16 });
  });

  test("deleting a user skin asks first, then removes its folder and its entry and says so", async ({ page }) => {
    const folder = `C:/local/skins/${USER_ID}`;
    const record = { encrypted: false, name: "Mine", size: 256, normal: `${folder}/n.png`, thumbnail: `${folder}/n.png`, left: "", right: "", offset: { x: 25.6, y: 25.6 } };
    const other = { id: "1f8fad5b-d9cb-469f-a165-70867728950e", name: "Keep", thumbnail: "" };
    await withSettingsMock(page, {
      answers: skinCommands,
      extra: pageSide(
        { cursor: null, local_cursors: [{ id: USER_ID, name: "Mine", thumbnail: "" }, other] },
        { [`${folder}/skin.json`]: JSON.stringify(record), [`${folder}/n.png`]: pngBase64(256, 256) },
      ),
    });
    await page.goto("/settings/mouseskin");
    const openEditorOf = async () => {
      await page.getByTestId(`skin-item-${USER_ID}`).hover();
      await page.getByRole("button", { name: "Edit" }).first().click();
      await expect(page.getByTestId("user-skin-editor")).toBeVisible();
    };
    const confirm = page.getByTestId("user-skin-delete");

    // Cancelling the question deletes nothing.
    await openEditorOf();
    await page.getByTestId("user-skin-editor").getByRole("button", { name: "Delete" }).click();
    await expect(confirm).toContainText("Delete Skin?");
    await expect(confirm).toContainText("This cannot be undone");
    await confirm.getByRole("button", { name: "Cancel" }).click();
    await expect(confirm).toBeHidden();
    expect(await commandsOf(page)).not.toContain("plugin:fs|remove");

    await page.getByTestId("user-skin-editor").getByRole("button", { name: "Delete" }).click();
    await confirm.getByRole("button", { name: "Confirm" }).click();
    await expect(toast(page, "Delete successful")).toBeVisible();
    await expect(confirm).toBeHidden();
    await expect(page.getByTestId("user-skin-editor")).toBeHidden();
    expect(await payloadsOf(page, "plugin:fs|remove")).toEqual([{ path: folder, options: { recursive: true } }]);
    expect(await local(page, "local_cursors")).toEqual([other]);
    await expect(page.getByTestId(`skin-item-${USER_ID}`)).toHaveCount(0);
  });
});

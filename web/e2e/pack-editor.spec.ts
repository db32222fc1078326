import { expect, test, type Page } from "@playwright/test";
import { untilStill } from "./settle";
import { pngBase64 } from "./png-fixture";
import { callsOf, commandsOf, withSettingsMock } from "./settings-mock";

// The pointer skin editor of the skin page's native mode, against the mock native side.

const toast = (page: Page, text: string) => page.locator(".fui-Toast", { hasText: text });
const png32 = `data:image/png;base64,${pngBase64(32, 32)}`;
const png64 = `data:image/png;base64,${pngBase64(64, 48)}`;

type Candidate = { id: string; name: string; preview: string; hotspots: Record<string, { x: number; y: number }> };
const cand = (id: string, name: string, role: string, x = 0.1, y = 0.1, preview = png32): Candidate => ({
  id,
  name,
  preview,
  hotspots: { [role]: { x, y } },
});

/** What the import command answers per picked file (its draft id is the one passed, or a new one). */
const IMPORTS: Record<string, { hasInf: boolean; candidates: Candidate[]; matches: Record<string, { id: string; source: string }>; skipped: { name: string; reason: string }[]; infName: string | null }> = {
  "C:/pick/Ocean - 全套皮肤.zip": {
    hasInf: true,
    candidates: [cand("c1.cur", "Ocean/arrow.cur", "Arrow", 0.25, 0.25), cand("c2.cur", "Ocean/hand.cur", "Hand"), cand("c3.ani", "Ocean/busy.ani", "Wait")],
    matches: { Arrow: { id: "c1.cur", source: "inf" }, Hand: { id: "c2.cur", source: "inf" }, Wait: { id: "c3.ani", source: "name" } },
    skipped: [],
    infName: "Ocean/install.inf",
  },
  "C:/pick/Forest.zip": {
    hasInf: false,
    candidates: [cand("c4.cur", "a/arrow.cur", "Arrow"), cand("c5.cur", "b/Arrow.cur", "Arrow"), cand("c6.cur", "b/help.cur", "Help")],
    matches: { Help: { id: "c6.cur", source: "name" } },
    skipped: [{ name: "b/wait.ani", reason: "Windows animation has more steps than frames" }],
    infName: null,
  },
  "C:/pick/broken.zip": {
    hasInf: false,
    candidates: [],
    matches: {},
    skipped: [
      { name: "a.cur", reason: "Not a cursor or icon file" },
      { name: "b.ani", reason: "Windows animation sequence names a missing frame" },
    ],
    infName: null,
  },
  "C:/pick/mine.png": { hasInf: false, candidates: [cand("c7.png", "mine.png", "Arrow", 0.5, 0.5, png64)], matches: {}, skipped: [], infName: null },
};

const userPack = {
  id: "0f8fad5b-d9cb-469f-a165-70867728950e",
  name: "Saved one",
  thumbnail: png32,
  builtin: false,
  skin: {
    encrypted: false,
    normal: "C:/packs/p/Arrow.cur",
    left: "",
    right: "",
    offset_x: 0,
    offset_y: 0,
    size: 256,
    native_pack: { Arrow: "C:/packs/p/Arrow.cur", Hand: "C:/packs/p/Hand.cur" },
    native_hotspots: { Arrow: { x: 0.5, y: 0.25 } },
  },
};
const savedContents = {
  draftId: null,
  hasInf: false,
  candidates: [cand("saved-Arrow", "Arrow.cur", "Arrow"), cand("saved-Hand", "Hand.cur", "Hand")],
  matches: { Arrow: { id: "saved-Arrow", source: "saved" }, Hand: { id: "saved-Hand", source: "saved" } },
  skipped: [],
  infName: null,
};

/** The mock native side: imports from the table, a file dialog answering queued picks, saving that can be made to fail. */
async function open(page: Page, options: { picks?: string[]; packs?: unknown[]; selected?: string | null } = {}) {
  const problems = await withSettingsMock(page, {
    answers: {
      set_skin: { value: null },
      discard_native_cursor_draft: { value: null },
      delete_native_cursor_pack: { value: null },
      read_saved_native_cursor_pack: { value: savedContents },
      list_native_cursor_packs: { value: options.packs ?? [] },
    },
    stores: { "cursor.json": { native_cursor_mode: true } },
    extra: `
      if (!sessionStorage.getItem("seeded")) localStorage.setItem("cursor", ${JSON.stringify(JSON.stringify(options.selected ?? null))});
      sessionStorage.setItem("seeded", "1");
      const imports = ${JSON.stringify(IMPORTS)};
      const picks = ${JSON.stringify(options.picks ?? [])};
      let drafts = 0;
      window.__fail = {};
      answers["plugin:dialog|open"] = () => picks.shift() ?? null;
      answers["read_native_cursor_pack"] = (p) => {
        const found = imports[p.paths[0]];
        if (!found) throw "no such file";
        return { ...found, draftId: p.draftId ?? "draft-" + ++drafts };
      };
      answers["save_native_cursor_pack"] = (p) => {
        if (window.__fail.save) throw "disk full";
        return { id: p.packId ?? "new-pack", name: p.name.trim(), thumbnail: "", builtin: false,
          skin: { encrypted: false, normal: "C:/packs/new/Arrow.cur", left: "", right: "", offset_x: 0, offset_y: 0, size: 256,
                  native_pack: { Arrow: "C:/packs/new/Arrow.cur" }, native_hotspots: p.hotspots ?? {} } };
      };
      answers["set_skin"] = () => { if (window.__fail.apply) throw "overlay program did not answer"; return null; };
    `,
  });
  await page.goto("/settings/mouseskin");
  await expect(page.getByText("Native mode active")).toBeVisible();
  return problems;
}
const failNext = (page: Page, what: "save" | "apply", on = true) =>
  page.evaluate(([w, v]) => ((window as unknown as { __fail: Record<string, boolean> }).__fail[w as string] = v as boolean), [what, on] as const);
const payloadsOf = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);

async function createDialog(page: Page) {
  await page.getByTestId("skin-item-add").click();
  const editor = page.getByTestId("pack-editor");
  await expect(editor.getByText("Add a custom pointer skin")).toBeVisible();
  return editor;
}
const importZip = (page: Page) => page.getByTestId("pack-editor").getByRole("button", { name: "Import a Windows cursor pack" }).click();
const fileOf = (page: Page, role: string) => page.getByTestId(`role-${role}`).getByRole("combobox");

/** Opens a role's hot-spot dialog, clicks the preview at the given fractions of the image, and confirms. */
async function setHotspot(page: Page, label: string, fx: number, fy: number) {
  await page.getByRole("button", { name: `Set hotspot for ${label}` }).click();
  const dialog = page.getByTestId("hotspot-dialog");
  await expect(dialog.getByTestId("hotspot-coordinates")).toBeVisible();
  // Until the opening animation is over, so the box does not move under the pointer.
  await untilStill(dialog.getByTestId("hotspot-image"));
  const box = (await dialog.getByTestId("hotspot-image").boundingBox())!;
  await page.mouse.click(box.x + box.width * fx, box.y + box.height * fy);
  await dialog.getByRole("button", { name: "Confirm" }).click();
  await expect(dialog).toBeHidden();
}

test("a ZIP import fills the name and roles from its matches; a second one replaces them all and drops the hot spots, in one draft", async ({ page }) => {
  const problems = await open(page, { picks: ["C:/pick/Ocean - 全套皮肤.zip", "C:/pick/Forest.zip"] });
  const editor = await createDialog(page);
  await expect(editor.getByText("Import a full cursor pack as a ZIP.", { exact: false })).toBeVisible();
  await importZip(page);

  await expect(editor.getByPlaceholder("Enter skin name")).toHaveValue("Ocean");
  await expect(editor.getByTestId("pack-import-info")).toHaveText("Ocean - 全套皮肤.zip · 3 pointer files ready · Roles from Ocean/install.inf");
  await expect(editor.getByText("3 of 17 states assigned. Others use system defaults.")).toBeVisible();
  await expect(fileOf(page, "Arrow")).toHaveAttribute("title", "Ocean/arrow.cur · From INF");
  await expect(fileOf(page, "Wait")).toHaveAttribute("title", "Ocean/busy.ani · Matched by filename");
  await expect(fileOf(page, "IBeam")).toHaveValue("");
  await expect(page.getByTestId("role-Arrow")).toContainText("Normal select *");
  await expect(editor.getByTestId("pack-skipped")).toHaveCount(0);
  await page.screenshot({ path: "test-results/pack-editor-import.png" });

  await setHotspot(page, "Normal select", 0.75, 0.75);
  await editor.getByPlaceholder("Enter skin name").fill("Typed");
  await importZip(page);
  await expect(editor.getByTestId("pack-import-info")).toHaveText("Forest.zip · 3 pointer files ready · No INF");
  // The typed name stays; the roles are exactly the new matches.
  await expect(editor.getByPlaceholder("Enter skin name")).toHaveValue("Typed");
  await expect(fileOf(page, "Arrow")).toHaveValue("");
  await expect(fileOf(page, "Hand")).toHaveValue("");
  await expect(fileOf(page, "Help")).toHaveValue("c6.cur");
  // A skipped file is listed with its reason, in the message and beside the import.
  await expect(toast(page, "Skipped unreadable files: b/wait.ani (Windows animation has more steps than frames)")).toBeVisible();
  const skipped = editor.getByTestId("pack-skipped");
  await expect(skipped).toContainText("Skipped files");
  await expect(skipped.getByRole("listitem")).toHaveText(["b/wait.ani — Windows animation has more steps than frames"]);
  await page.screenshot({ path: "test-results/pack-editor-skipped.png" });
  // Same file names in two folders are told apart by their whole names.
  await expect(fileOf(page, "Arrow").locator("option")).toHaveText(["System default", "a/arrow.cur", "b/Arrow.cur", "help.cur"]);

  await fileOf(page, "Arrow").selectOption("c5.cur");
  await expect(fileOf(page, "Arrow")).toHaveAttribute("title", "b/Arrow.cur · Selected manually");
  await editor.getByRole("button", { name: "Save and apply" }).click();
  await expect(editor).toBeHidden();

  const imports = await payloadsOf(page, "read_native_cursor_pack");
  expect(imports).toEqual([
    { paths: ["C:/pick/Ocean - 全套皮肤.zip"], draftId: null },
    { paths: ["C:/pick/Forest.zip"], draftId: "draft-1" },
  ]);
  expect(await payloadsOf(page, "save_native_cursor_pack")).toEqual([
    { draftId: "draft-1", name: "Typed", roles: { Arrow: "c5.cur", Help: "c6.cur" }, hotspots: {}, packId: null },
  ]);
  // Saved, listed first and applied; the draft is discarded on the close that follows.
  await expect(page.getByTestId("skin-item-new-pack")).toHaveAttribute("aria-pressed", "true");
  expect((await payloadsOf(page, "set_skin")).at(-1)).toMatchObject({ waitForNative: true, data: { normal: "C:/packs/new/Arrow.cur" } });
  expect(await payloadsOf(page, "discard_native_cursor_draft")).toEqual([{ draftId: "draft-1" }]);
  expect((await payloadsOf(page, "plugin:dialog|open")).map((p) => (p.options as { filters: unknown }).filters)).toEqual([
    [{ name: "Pointer skin files", extensions: ["zip"] }],
    [{ name: "Pointer skin files", extensions: ["zip"] }],
  ]);
  expect(problems).toEqual([]);
});

test("another file for a role drops that role's hot spot only; a single file for a role is listed as an extra option", async ({ page }) => {
  await open(page, { picks: ["C:/pick/Ocean - 全套皮肤.zip", "C:/pick/mine.png"] });
  const editor = await createDialog(page);
  await importZip(page);
  await setHotspot(page, "Normal select", 0.5, 0.5);
  await setHotspot(page, "Link select", 0.25, 0.75);

  // A single PNG for Arrow: its own file dialog, into the same draft.
  await page.getByTestId("role-Arrow-file").click();
  await expect(fileOf(page, "Arrow")).toHaveValue("c7.png");
  await expect(fileOf(page, "Arrow").locator("option")).toHaveText(["System default", "mine.png", "arrow.cur", "hand.cur", "busy.ani"]);
  await expect(fileOf(page, "Arrow")).toHaveAttribute("title", "mine.png · Selected manually");
  // The import's own information does not change.
  await expect(editor.getByTestId("pack-import-info")).toContainText("Ocean - 全套皮肤.zip · 3 pointer files ready");

  await editor.getByRole("button", { name: "Save and apply" }).click();
  await expect(editor).toBeHidden();
  const [saved] = await payloadsOf(page, "save_native_cursor_pack");
  expect(saved!.roles).toEqual({ Arrow: "c7.png", Hand: "c2.cur", Wait: "c3.ani" });
  expect(saved!.hotspots).toEqual({ Hand: { x: expect.closeTo(0.25, 1), y: expect.closeTo(0.75, 1) } });
  expect(await payloadsOf(page, "read_native_cursor_pack")).toEqual([
    { paths: ["C:/pick/Ocean - 全套皮肤.zip"], draftId: null },
    { paths: ["C:/pick/mine.png"], draftId: "draft-1" },
  ]);
  expect((await payloadsOf(page, "plugin:dialog|open"))[1]!.options).toMatchObject({
    filters: [{ name: "Pointer skin files", extensions: ["png", "cur", "ani"] }],
  });
});

test("saving is held back without the normal pointer or without a name, and nothing is sent", async ({ page }) => {
  await open(page, { picks: ["C:/pick/Forest.zip"] });
  const editor = await createDialog(page);
  const save = editor.getByRole("button", { name: "Save and apply" });
  // Nothing imported and no name.
  await save.click();
  await expect(toast(page, "Enter skin name")).toBeVisible();
  await importZip(page);
  await expect(fileOf(page, "Help")).toHaveValue("c6.cur");
  // A name, but no file for the normal pointer.
  await save.click();
  await expect(toast(page, "Choose a file for the normal pointer.")).toBeVisible();
  // The normal pointer, but the name emptied again.
  await fileOf(page, "Arrow").selectOption("c4.cur");
  await editor.getByPlaceholder("Enter skin name").fill("   ");
  // The first such toast has gone, so the one that follows the click is a new one (counting both
  // fails on a loaded machine, where the first may time out meanwhile).
  await expect(toast(page, "Enter skin name")).toHaveCount(0, { timeout: 30_000 });
  await save.click();
  await expect(toast(page, "Enter skin name")).toBeVisible();
  await expect(editor).toBeVisible();
  expect(await commandsOf(page)).not.toContain("save_native_cursor_pack");
});

test("a ZIP without a usable file shows the error with the skipped names and leaves the dialog as it was", async ({ page }) => {
  await open(page, { picks: ["C:/pick/Ocean - 全套皮肤.zip", "C:/pick/broken.zip"] });
  const editor = await createDialog(page);
  await importZip(page);
  await setHotspot(page, "Normal select", 0.5, 0.5);
  await importZip(page);
  const error = toast(page, "Could not read any valid pointers. Check the file format or the ZIP contents.");
  await expect(error).toBeVisible();
  await expect(error).toContainText(
    "Skipped unreadable files: a.cur (Not a cursor or icon file)、b.ani (Windows animation sequence names a missing frame)",
  );
  await expect(editor.getByTestId("pack-import-info")).toHaveText("Ocean - 全套皮肤.zip · 3 pointer files ready · Roles from Ocean/install.inf");
  await expect(fileOf(page, "Arrow")).toHaveValue("c1.cur");
  await editor.getByRole("button", { name: "Save and apply" }).click();
  await expect(editor).toBeHidden();
  const [saved] = await payloadsOf(page, "save_native_cursor_pack");
  expect(Object.keys(saved!.hotspots as object)).toEqual(["Arrow"]);
  expect(saved!.roles).toEqual({ Arrow: "c1.cur", Hand: "c2.cur", Wait: "c3.ani" });
});

test("every way of closing after an import discards the draft, and closing without one discards nothing", async ({ page }) => {
  await open(page, { picks: ["C:/pick/Forest.zip", "C:/pick/Forest.zip", "C:/pick/Forest.zip"] });
  const closers = [
    (p: Page) => p.getByTestId("pack-editor").getByRole("button", { name: "Cancel" }).click(),
    (p: Page) => p.getByTestId("pack-editor").getByRole("button", { name: "Close" }).click(),
    (p: Page) => p.keyboard.press("Escape"),
  ];
  for (const close of closers) {
    const editor = await createDialog(page);
    await importZip(page);
    await expect(editor.getByTestId("pack-import-info")).toBeVisible();
    // Closing is ignored while the import still works (its buttons are disabled meanwhile); a
    // click waits for that by itself, a key does not. A tooltip shown under the pointer takes the
    // first Escape for itself, as every tooltip does: the pointer rests outside the dialog.
    await expect(editor.getByRole("button", { name: "Cancel" })).toBeEnabled();
    await page.mouse.move(1, 1);
    await expect(page.getByRole("tooltip")).toHaveCount(0);
    await close(page);
    await expect(editor).toBeHidden();
  }
  expect(await payloadsOf(page, "discard_native_cursor_draft")).toEqual([{ draftId: "draft-1" }, { draftId: "draft-2" }, { draftId: "draft-3" }]);
  await createDialog(page);
  await page.getByTestId("pack-editor").getByRole("button", { name: "Cancel" }).click();
  expect(await payloadsOf(page, "discard_native_cursor_draft")).toHaveLength(3);
  expect(await commandsOf(page)).not.toContain("save_native_cursor_pack");
});

test("a failed save or a failed apply keeps the dialog open with its draft; trying again updates the pack already saved", async ({ page }) => {
  await open(page, { picks: ["C:/pick/Ocean - 全套皮肤.zip"] });
  const editor = await createDialog(page);
  await importZip(page);
  const save = editor.getByRole("button", { name: "Save and apply" });

  await failNext(page, "save");
  await save.click();
  await expect(toast(page, "Could not save or apply the pointer skin. Try again.")).toBeVisible();
  await expect(editor).toBeVisible();
  await expect(fileOf(page, "Arrow")).toHaveValue("c1.cur");

  await failNext(page, "save", false);
  await failNext(page, "apply");
  await save.click();
  await expect(toast(page, "Could not apply the pointer skin. Try again.")).toBeVisible();
  await expect(editor).toBeVisible();
  await expect(save).toBeEnabled();
  // The saved pack is listed, though not applied.
  await expect(page.getByTestId("skin-item-new-pack")).toHaveAttribute("aria-pressed", "false");

  await failNext(page, "apply", false);
  await save.click();
  await expect(editor).toBeHidden();
  await expect(page.getByTestId("skin-item-new-pack")).toHaveAttribute("aria-pressed", "true");
  const saves = await payloadsOf(page, "save_native_cursor_pack");
  expect(saves.map((s) => s.packId)).toEqual([null, null, "new-pack"]);
  expect(saves.every((s) => s.draftId === "draft-1")).toBe(true);
  expect(await page.getByTestId("skin-list").locator("[data-testid='skin-item-new-pack']").count()).toBe(1);
  expect(await payloadsOf(page, "discard_native_cursor_draft")).toEqual([{ draftId: "draft-1" }]);
});

test("the hot-spot dialog of a 32 × 32 image moves one pixel per arrow key, never past (31, 31); reset and cancel", async ({ page }) => {
  await open(page, { picks: ["C:/pick/Ocean - 全套皮肤.zip"] });
  const editor = await createDialog(page);
  await importZip(page);
  await page.getByRole("button", { name: "Set hotspot for Normal select" }).click();
  const dialog = page.getByTestId("hotspot-dialog");
  const coords = dialog.getByTestId("hotspot-coordinates");
  await expect(dialog.getByText("Set hotspot for Normal select")).toBeVisible();
  // The candidate's own point for the role: (0.25, 0.25) of 32 px.
  await expect(coords).toHaveText("(8, 8)");
  const reset = dialog.getByRole("button", { name: "Restore default" });
  await expect(reset).toBeDisabled();
  const preview = dialog.getByTestId("hotspot-preview");
  await preview.focus();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await expect(coords).toHaveText("(9, 10)");
  await expect(reset).toBeEnabled();
  for (let i = 0; i < 40; i++) await page.keyboard.press("ArrowRight");
  for (let i = 0; i < 40; i++) await page.keyboard.press("ArrowDown");
  await expect(coords).toHaveText("(31, 31)");
  const side = (await preview.boundingBox())!.width;
  expect(side).toBeLessThanOrEqual(320);
  expect(side).toBeGreaterThan(100);
  const marker = await dialog.getByTestId("hotspot-marker").boundingBox();
  expect(marker!.width).toBeCloseTo(22, 0);

  // Reset shows the default again; Cancel keeps what was there before (nothing).
  await reset.click();
  await expect(coords).toHaveText("(8, 8)");
  await page.keyboard.press("ArrowLeft");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(dialog).toBeHidden();

  // A drag with the button held moves the point to where it is released.
  await page.getByRole("button", { name: "Set hotspot for Normal select" }).click();
  await expect(coords).toHaveText("(8, 8)");
  await untilStill(dialog.getByTestId("hotspot-image"));
  const box = (await dialog.getByTestId("hotspot-image").boundingBox())!;
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.9, box.y + box.height * 0.1, { steps: 4 });
  // Past the image's edge the point stays on it.
  await page.mouse.move(box.x + box.width * 1.5, box.y - 50, { steps: 4 });
  await page.mouse.up();
  await expect(coords).toHaveText("(31, 0)");
  await page.screenshot({ path: "test-results/pack-editor-hotspot.png" });
  await dialog.getByRole("button", { name: "Confirm" }).click();

  await editor.getByRole("button", { name: "Save and apply" }).click();
  await expect(editor).toBeHidden();
  const [saved] = await payloadsOf(page, "save_native_cursor_pack");
  expect(saved!.hotspots).toEqual({ Arrow: { x: 1, y: 0 } });
});

test("editing a saved pack starts from its roles and hot spot; deleting the applied one warns, clears it and closes", async ({ page }) => {
  await open(page, { packs: [userPack], selected: userPack.id });
  await page.getByTestId(`skin-item-${userPack.id}`).hover();
  await page.getByRole("button", { name: "Edit Saved one" }).click();
  const editor = page.getByTestId("pack-editor");
  await expect(editor.getByText("Edit pointer skin")).toBeVisible();
  await expect(editor.getByPlaceholder("Enter skin name")).toHaveValue("Saved one");
  await expect(editor.getByTestId("pack-import-info")).toHaveCount(0);
  await expect(fileOf(page, "Arrow")).toHaveAttribute("title", "Arrow.cur · Saved");
  await expect(editor.getByText("2 of 17 states assigned.", { exact: false })).toBeVisible();
  await page.screenshot({ path: "test-results/pack-editor-edit.png" });

  // The stored hot spot is the dialog's custom point: (0.5, 0.25) of 32 px.
  await page.getByRole("button", { name: "Set hotspot for Normal select" }).click();
  await expect(page.getByTestId("hotspot-coordinates")).toHaveText("(16, 8)");
  await expect(page.getByRole("button", { name: "Restore default" })).toBeEnabled();
  await page.getByTestId("hotspot-dialog").getByRole("button", { name: "Cancel" }).click();

  await editor.getByRole("button", { name: "Delete" }).click();
  const alert = page.getByTestId("pack-delete-alert");
  await expect(alert).toContainText("Deleting “Saved one” is permanent and will restore the system default pointer.");
  await alert.getByRole("button", { name: "Cancel" }).click();
  await expect(alert).toBeHidden();
  await expect(editor).toBeVisible();
  expect(await commandsOf(page)).not.toContain("delete_native_cursor_pack");

  await editor.getByRole("button", { name: "Delete" }).click();
  await alert.getByRole("button", { name: "Confirm" }).click();
  await expect(editor).toBeHidden();
  await expect(page.getByTestId(`skin-item-${userPack.id}`)).toHaveCount(0);
  await expect(page.getByTestId("skin-item-default")).toHaveAttribute("aria-pressed", "true");
  expect(await payloadsOf(page, "delete_native_cursor_pack")).toEqual([{ packId: userPack.id }]);
  // The applied pack went back to the system default before it was deleted.
  expect(await payloadsOf(page, "set_skin")).toEqual([{ waitForNative: true }]);
  expect(await commandsOf(page)).not.toContain("discard_native_cursor_draft");
});

test("editing a pack that is not applied warns plainly and saves under its own id", async ({ page }) => {
  await open(page, { packs: [userPack], selected: null });
  await page.getByTestId(`skin-item-${userPack.id}`).hover();
  await page.getByRole("button", { name: "Edit Saved one" }).click();
  const editor = page.getByTestId("pack-editor");
  await editor.getByRole("button", { name: "Delete" }).click();
  await expect(page.getByTestId("pack-delete-alert")).toContainText("Deleting “Saved one” is permanent.");
  await page.getByTestId("pack-delete-alert").getByRole("button", { name: "Cancel" }).click();
  await editor.getByRole("button", { name: "Save and apply" }).click();
  await expect(editor).toBeHidden();
  expect(await payloadsOf(page, "save_native_cursor_pack")).toEqual([
    {
      draftId: null,
      name: "Saved one",
      roles: { Arrow: "saved-Arrow", Hand: "saved-Hand" },
      hotspots: { Arrow: { x: 0.5, y: 0.25 } },
      packId: userPack.id,
    },
  ]);
});

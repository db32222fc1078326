import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ANIMATED_ROLES as animated, packFileOf, PACK_ROLES as ROLES, writePackFolder } from "./cursor-files";
import { appData, appDataOnWindows, openSettingsWindow, startDesktop, stopDesktop } from "./desktop-program";

// The pointer skin editor in the real program: a pack ZIP made here with Info-ZIP, imported,
// given a hot spot, saved and applied, reopened, and deleted only once the system pointers are back.

const localData = join(appData, "../../Local/com.dervaniapp.desktop");
const packsFolder = join(localData, "native-cursor-packs");
const draftsFolder = join(localData, "native-cursor-drafts");
const cursorJson = join(appData, "cursor.json");
const fixtureFolder = join(appData, "e2e-pack-editor");
const zipName = "Ocean - 全套皮肤.zip";
const zipOnWindows = `${appDataOnWindows}\\e2e-pack-editor\\${zipName}`;

/** A pack as cursor-pack downloads come, zipped by Info-ZIP. */
function makePackZip() {
  rmSync(fixtureFolder, { recursive: true, force: true });
  writePackFolder(join(fixtureFolder, "src", "Ocean"));
  const zipped = spawnSync("zip", ["-q", "-r", join(fixtureFolder, zipName), "Ocean"], { cwd: join(fixtureFolder, "src") });
  expect(zipped.status).toBe(0);
}

const folders = (dir: string) => (existsSync(dir) ? readdirSync(dir) : []);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** Answers the page's file dialog with the fixture; every other call goes to the program. */
async function answerFileDialog(page: Page) {
  await page.route("**/__ipc/invoke", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    if (body.cmd !== "plugin:dialog|open") return route.continue();
    await route.fulfill({ contentType: "application/json", body: JSON.stringify({ kind: "reply", id: body.id, ok: true, value: zipOnWindows }) });
  });
}

/** The page's own answer to its next call of `cmd`. */
function replyTo(page: Page, cmd: string) {
  return page
    .waitForResponse((r) => r.url().endsWith("/__ipc/invoke") && JSON.parse(r.request().postData() ?? "{}").cmd === cmd, { timeout: 60_000 })
    .then((r) => r.json() as Promise<{ ok: boolean; error?: string }>);
}

// The program starts with no skin: under Wine a pack cannot replace another applied pack (the
// scheme reload between them fails), so the test begins from the system pointers.
let previousCursorJson: string | undefined;
let packsBefore = new Set<string>();
let draftsBefore = new Set<string>();
// Drafts of this run only: one left by an earlier run that was stopped with its dialog open is not ours.
const newDrafts = () => folders(draftsFolder).filter((f) => !draftsBefore.has(f));
test.beforeAll(async () => {
  makePackZip();
  previousCursorJson = existsSync(cursorJson) ? readFileSync(cursorJson, "utf8") : undefined;
  rmSync(cursorJson, { force: true });
  packsBefore = new Set(folders(packsFolder));
  draftsBefore = new Set(folders(draftsFolder));
  await startDesktop();
});
test.afterAll(() => {
  stopDesktop();
  rmSync(fixtureFolder, { recursive: true, force: true });
  for (const f of folders(packsFolder)) if (!packsBefore.has(f)) rmSync(join(packsFolder, f), { recursive: true, force: true });
  if (previousCursorJson === undefined) rmSync(cursorJson, { force: true });
  else writeFileSync(cursorJson, previousCursorJson);
});

test("a pack ZIP is imported from its INF, saved with a moved hot spot, applied and reopened; its deletion waits for the system pointers to come back", async ({ page }) => {
  test.setTimeout(300_000);
  await answerFileDialog(page);
  // The texts below are the English ones.
  await page.addInitScript(() => localStorage.setItem("i18n", JSON.stringify("en")));
  const settings = await openSettingsWindow();
  await page.goto(settings.url);
  const nativeMode = page.getByRole("radio", { name: /Replace system pointers/ });
  await expect(nativeMode).toBeEnabled({ timeout: 60_000 });
  // The overlay program connects a moment after start-up; until then the switch is refused.
  await expect(async () => {
    if (!(await nativeMode.isChecked())) await nativeMode.click();
    await expect(page.getByText("Native mode active")).toBeVisible({ timeout: 3_000 });
  }).toPass({ timeout: 60_000 });

  // Import three times into one dialog, for the timing; each ZIP import replaces the last.
  await page.getByTestId("skin-item-add").click();
  const editor = page.getByTestId("pack-editor");
  const info = editor.getByTestId("pack-import-info");
  const importMs: number[] = [];
  for (let i = 0; i < 3; i++) {
    const started = Date.now();
    await editor.getByRole("button", { name: "Import a Windows cursor pack" }).click();
    await expect(editor.getByText(`${ROLES.length} of 17 states assigned.`, { exact: false })).toBeVisible({ timeout: 30_000 });
    await expect(info).toBeVisible();
    importMs.push(Date.now() - started);
    // The editor takes the next import once it is done with this one.
    await expect(editor.getByRole("button", { name: "Import a Windows cursor pack" })).toBeEnabled();
  }
  await expect(info).toHaveText(`${zipName} · 17 pointer files ready · Roles from Ocean/Install.inf`);
  await expect(editor.getByPlaceholder("Enter skin name")).toHaveValue("Ocean");
  for (const role of ROLES) {
    const name = `Ocean/${packFileOf(role)}`;
    await expect(page.getByTestId(`role-${role}`).getByRole("combobox")).toHaveAttribute("title", `${name} · From INF`);
  }
  // One draft for all three imports.
  expect(newDrafts()).toHaveLength(1);
  await page.screenshot({ path: join(__dirname, "../../build/e2e/pack-editor-import.png") });

  // The normal pointer's hot spot moves three pixels of its preview right of the file's (1, 1).
  await page.getByRole("button", { name: "Set hotspot for Normal select" }).click();
  const coordinates = page.getByTestId("hotspot-coordinates");
  await expect(coordinates).toHaveText("(1, 1)");
  const previewSide = await page.getByTestId("hotspot-image").evaluate((img) => (img as HTMLImageElement).naturalWidth);
  await page.getByTestId("hotspot-preview").focus();
  for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowRight");
  await expect(coordinates).toHaveText("(4, 1)");
  await page.getByTestId("hotspot-dialog").getByRole("button", { name: "Confirm" }).click();

  // Save and apply: the apply answers only once the overlay program has applied the pack.
  const applied = replyTo(page, "set_skin");
  const saveStarted = Date.now();
  await editor.getByRole("button", { name: "Save and apply" }).click();
  await expect(editor).toBeHidden({ timeout: 60_000 });
  const saveMs = Date.now() - saveStarted;
  expect(await applied).toMatchObject({ ok: true });
  console.log(`pack import to the draft shown: median ${median(importMs)} ms of ${importMs.join(", ")}; save and apply ${saveMs} ms`);

  const [packId] = folders(packsFolder).filter((f) => !packsBefore.has(f));
  expect(packId).toBeTruthy();
  // Listed first, selected, and stored as the skin with its 17 roles and the moved hot spot.
  const items = page.getByTestId("skin-list").locator("[data-testid^='skin-item-']");
  await expect(items.nth(2)).toHaveAttribute("data-testid", `skin-item-${packId}`);
  await expect(items.nth(2)).toHaveAttribute("aria-pressed", "true");
  const stored = JSON.parse(readFileSync(cursorJson, "utf8"));
  expect(Object.keys(stored.skin.native_pack).sort()).toEqual([...ROLES].sort());
  expect(stored.skin.native_hotspots.Arrow.x ?? stored.skin.native_hotspots.Arrow[0]).toBeCloseTo(4 / previewSide, 5);
  // Closing after the save discards the draft (the page asks for it once the editor has closed).
  await expect.poll(newDrafts).toEqual([]);

  // Reopened: the saved roles and the hot spot.
  await page.getByTestId(`skin-item-${packId}`).hover();
  await page.getByRole("button", { name: "Edit Ocean" }).click();
  await expect(editor.getByText("Edit pointer skin")).toBeVisible({ timeout: 30_000 });
  for (const role of ROLES) await expect(page.getByTestId(`role-${role}`).getByRole("combobox")).toHaveAttribute("title", `${role}.${animated.has(role) ? "ani" : "cur"} · Saved`);
  await page.getByRole("button", { name: "Set hotspot for Normal select" }).click();
  await expect(coordinates).toHaveText("(4, 1)");
  await page.getByTestId("hotspot-dialog").getByRole("button", { name: "Cancel" }).click();

  // Deleting the applied pack first restores the system pointers. Under Wine that restore fails
  // (SPI_SETCURSORS is refused), and the pack is then kept, with the editor open and the error shown.
  await editor.getByRole("button", { name: "Delete" }).click();
  const alert = page.getByTestId("pack-delete-alert");
  await expect(alert).toContainText("Deleting “Ocean” is permanent and will restore the system default pointer.");
  const restoring = page.waitForRequest((r) => r.url().endsWith("/__ipc/invoke") && JSON.parse(r.postData() ?? "{}").cmd === "set_skin");
  const restored = replyTo(page, "set_skin");
  await alert.getByRole("button", { name: "Confirm" }).click();
  expect(JSON.parse((await restoring).postData()!).payload).toEqual({ waitForNative: true });
  expect(await restored).toMatchObject({ ok: false, error: "Could not reload the Windows cursor scheme" });
  await expect(page.locator(".fui-Toast", { hasText: "Could not delete the pointer skin. Try again." })).toBeVisible();
  await expect(editor).toBeVisible();
  expect(existsSync(join(packsFolder, packId!, "pack.json"))).toBe(true);
  await alert.getByRole("button", { name: "Cancel" }).click();
  await editor.getByRole("button", { name: "Cancel" }).click();
  await expect(editor).toBeHidden();
  await expect(page.getByTestId(`skin-item-${packId}`)).toBeVisible();

  // Closing after an import leaves no draft behind.
  await page.getByTestId("skin-item-add").click();
  await editor.getByRole("button", { name: "Import a Windows cursor pack" }).click();
  await expect(info).toBeVisible({ timeout: 30_000 });
  expect(newDrafts()).toHaveLength(1);
  await editor.getByRole("button", { name: "Cancel" }).click();
  await expect(editor).toBeHidden();
  await expect.poll(newDrafts, { timeout: 10_000 }).toEqual([]);

  // Back to the overlay mode, as other tests expect to find the program.
  await page.getByRole("radio", { name: /Overlay skin/ }).click();
  await expect(page.getByText("Native mode active")).toBeHidden({ timeout: 30_000 });
});

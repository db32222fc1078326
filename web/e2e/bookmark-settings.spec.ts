import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

// The quick-bookmark settings tab against the mock native side: schemes, the bookmark dialog,
// dragging cards, the show-name switch and what lands in toolbar.json.

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });
const site = (id: string) => ({ id, type: "website", value: `https://${id}.example.org/`, title: id, iconStyle: "auto" });

type Cfg = { activeSchemeId: string; schemes: { id: string; name: string; bookmarks: { id: string; value: string; title: string; icon?: string; type: string }[] }[] };
const stored = async (page: Page) => (await storeOf(page, "toolbar.json")).bookmarkSchemeConfig as Cfg | undefined;

async function bookmarkTab(page: Page, toolbar: Record<string, unknown> = {}, extra = "") {
  const problems = await withSettingsMock(page, {
    answers: { get_website_favicon_cached: { value: null }, get_local_file_icon: { value: null } },
    stores: { "toolbar.json": toolbar },
    extra,
  });
  await page.goto("/settings/floatingball/bookmark");
  await expect(page.getByTestId("bookmark-grid")).toBeVisible();
  return problems;
}

test.describe("quick bookmark settings", () => {
  test("a bare host with a full-width comma is saved with https:// and without the comma; errors show together", async ({ page }) => {
    const problems = await bookmarkTab(page);
    await expect(page.getByTestId("scheme-tab")).toHaveText(["方案1"]);
    await page.getByTestId("bookmark-add").click();
    const dialog = page.getByTestId("bookmark-dialog");
    await expect(dialog.getByText("Add Bookmark")).toBeVisible();
    await dialog.getByTestId("bookmark-save").click();
    await expect(dialog.getByText("Please enter a website URL")).toBeVisible();
    await expect(dialog.getByText("Please enter a title")).toBeVisible();
    await dialog.getByTestId("bookmark-value").fill("example.com，");
    await dialog.getByTestId("bookmark-title").fill("An example title, long");
    await dialog.getByTestId("bookmark-save").click();
    await expect(dialog).toBeHidden();
    const cfg = await stored(page);
    expect(cfg!.schemes[0]!.bookmarks.map((b) => [b.type, b.value, b.title])).toEqual([["website", "https://example.com", "An example title"]]);
    await expect(page.getByTestId("bookmark-card")).toHaveCount(1);
    expect(problems).toEqual([]);
  });

  test("a local bookmark picked in the dialog keeps its file icon and its name as title", async ({ page }) => {
    await bookmarkTab(
      page,
      {},
      `answers["plugin:dialog|open"] = () => "C:\\\\Tools\\\\run.exe";
       answers.get_local_file_icon = (p) => (p.path === "C:\\\\Tools\\\\run.exe" ? ${JSON.stringify(PNG)} : null);`,
    );
    await page.getByTestId("bookmark-add").click();
    const dialog = page.getByTestId("bookmark-dialog");
    await dialog.getByRole("radio", { name: "Local File/App" }).check();
    await dialog.getByTestId("bookmark-browse").click();
    await expect(dialog.getByTestId("bookmark-value")).toHaveValue("C:\\Tools\\run.exe");
    await expect(dialog.getByTestId("bookmark-title")).toHaveValue("run.exe");
    await dialog.getByTestId("bookmark-save").click();
    await expect(dialog).toBeHidden();
    const b = (await stored(page))!.schemes[0]!.bookmarks[0]!;
    expect([b.type, b.value, b.title, b.icon]).toEqual(["local", "C:\\Tools\\run.exe", "run.exe", PNG]);
    await expect(page.getByTestId("bookmark-card").locator("img")).toHaveAttribute("src", PNG);
    const open = (await callsOf(page)).find((c) => c.cmd === "plugin:dialog|open")!;
    expect(open.payload).toEqual({ options: { multiple: false, directory: false } });
  });

  test("a failed save keeps the dialog open with the failure under the value", async ({ page }) => {
    await bookmarkTab(page, {}, `answers["plugin:store|save"] = () => { throw "disk full"; };`);
    await page.getByTestId("bookmark-add").click();
    const dialog = page.getByTestId("bookmark-dialog");
    await dialog.getByTestId("bookmark-value").fill("a.org");
    await dialog.getByTestId("bookmark-title").fill("A");
    await dialog.getByTestId("bookmark-save").click();
    await expect(dialog.getByText("Could not save. Please try again.")).toBeVisible();
    await expect(dialog.getByTestId("bookmark-save")).toBeEnabled();
  });

  test("schemes: a new one gets the next default name and becomes active; at most five, at least one", async ({ page }) => {
    await bookmarkTab(page);
    await page.getByTestId("scheme-add").click();
    await expect(page.getByTestId("scheme-name")).toHaveValue("Scheme 1");
    await page.getByTestId("scheme-confirm").click();
    await expect(page.getByTestId("scheme-tab")).toHaveText(["方案1", "Scheme 1"]);
    let cfg = await stored(page);
    expect(cfg!.activeSchemeId).toBe(cfg!.schemes[1]!.id);
    expect(cfg!.schemes[1]!.id).toMatch(/^scheme_\d+_[0-9a-z]{1,6}$/);
    await expect(page.getByTestId("scheme-tab").nth(1)).toHaveAttribute("aria-selected", "true");
    await expect(page.getByTestId("scheme-enable")).toBeChecked();
    await expect(page.getByTestId("scheme-enable")).toBeDisabled();
    for (const expected of ["Scheme 2", "Scheme 3", "Scheme 4"]) {
      await page.getByTestId("scheme-add").click();
      await expect(page.getByTestId("scheme-name")).toHaveValue(expected);
      await page.getByTestId("scheme-confirm").click();
      await expect(page.getByTestId("scheme-dialog")).toBeHidden();
    }
    await page.getByTestId("scheme-add").click();
    await expect(toast(page, "You can add up to 5 schemes")).toBeVisible();
    await expect(page.getByTestId("scheme-dialog")).toBeHidden();
    expect((await stored(page))!.schemes).toHaveLength(5);

    // Selecting the first tab and enabling it makes it active again.
    await page.getByTestId("scheme-tab").first().click();
    await expect(page.getByTestId("scheme-enable")).not.toBeChecked();
    await page.getByTestId("scheme-enable").click();
    await expect.poll(async () => (await stored(page))!.activeSchemeId).toBe("scheme_default");

    // Delete by double click: confirm names the scheme; the remaining first takes over.
    await page.getByTestId("scheme-tab").first().dblclick();
    await page.getByTestId("scheme-delete").click();
    await expect(page.getByTestId("scheme-delete-confirm")).toContainText('This will permanently delete "方案1".');
    await page.getByTestId("scheme-delete-confirmed").click();
    await expect(page.getByTestId("scheme-tab")).toHaveText(["Scheme 1", "Scheme 2", "Scheme 3", "Scheme 4"]);
    cfg = await stored(page);
    expect(cfg!.activeSchemeId).toBe(cfg!.schemes[0]!.id);
  });

  test("the last scheme cannot be deleted and an emptied name is refused", async ({ page }) => {
    await bookmarkTab(page);
    await page.getByTestId("scheme-tab").dblclick();
    await page.getByTestId("scheme-name").fill("   ");
    await page.getByTestId("scheme-confirm").click();
    await expect(page.getByText("Please enter a scheme name")).toBeVisible();
    await page.getByTestId("scheme-delete").click();
    await expect(toast(page, "At least one scheme must be kept")).toBeVisible();
    await page.getByTestId("scheme-name").fill("Work slides and demos");
    await page.getByTestId("scheme-confirm").click();
    await expect(page.getByTestId("scheme-tab")).toHaveText(["Work slides and "]);
  });

  test("dragging a card over another moves it there and saves at once; an avatar click edits and Delete removes", async ({ page }) => {
    const bookmarkSchemeConfig = { activeSchemeId: "scheme_default", schemes: [{ id: "scheme_default", name: "方案1", bookmarks: [site("a"), site("b"), site("c")] }] };
    await bookmarkTab(page, { bookmarkSchemeConfig });
    const card = (i: number) => page.getByTestId("bookmark-card").nth(i);
    const box = async (i: number) => (await card(i).boundingBox())!;
    const a = await box(0);
    const c = await box(2);
    await page.mouse.move(a.x + a.width / 2, a.y + a.height - 4);
    await page.mouse.down();
    await page.mouse.move(c.x + c.width / 2, c.y + c.height - 4, { steps: 8 });
    await expect.poll(async () => (await stored(page))?.schemes[0]!.bookmarks.map((b) => b.id)).toEqual(["b", "c", "a"]);
    await page.mouse.up();
    await expect(page.getByTestId("bookmark-card")).toHaveText([/b$/, /c$/, /a$/]);
    // A plain click on an avatar opens its bookmark.
    await page.getByTestId("bookmark-avatar").first().click();
    await expect(page.getByTestId("bookmark-dialog").getByText("Edit Bookmark")).toBeVisible();
    await page.getByTestId("bookmark-delete").click();
    await expect(page.getByTestId("bookmark-card")).toHaveText([/c$/, /a$/]);
    await expect.poll(async () => (await stored(page))?.schemes[0]!.bookmarks.map((b) => b.id)).toEqual(["c", "a"]);
  });

  test("the show-name switch stores the setting and tells every window and the toolbar", async ({ page }) => {
    await bookmarkTab(page);
    await page.getByTestId("bookmark-show-name").click();
    await expect.poll(async () => (await storeOf(page, "config.json"))["toolbar.bookmark_name_visible"]).toBe("true");
    const emits = (await callsOf(page)).filter((c) => JSON.stringify(c.payload).includes("toolbar-bookmark-name-visible-changed"));
    expect(emits.map((c) => [c.cmd, c.payload])).toEqual([
      ["plugin:event|emit", { event: "toolbar-bookmark-name-visible-changed", payload: { visible: true } }],
      ["plugin:event|emit_to", { target: "toolbar", event: "toolbar-bookmark-name-visible-changed", payload: { visible: true } }],
    ]);
  });
});

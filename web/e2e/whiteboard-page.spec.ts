import { expect, test, type Page } from "@playwright/test";
import { afterInputDispatched, afterMockAnswers } from "./settle";
import { PICKER_BACKGROUNDS } from "../src/whiteboard/backgrounds";
import { boardReady, callsOf, cmdsOf, onEditor, openBoard, stroke, writtenFiles } from "./whiteboard-mock";
import { pngBase64 } from "./png-fixture";
import { withSettingsMock } from "./settings-mock";

// The whiteboard page in Chromium against the mock native side, driven with the real mouse and
// keyboard.

test.use({ viewport: { width: 1000, height: 562 } });
test.beforeEach(() => test.setTimeout(150_000));

const shapesPerPage = (page: Page) => onEditor<number[]>(page, "(e) => e.getPages().map((p) => e.getPageShapeIds(p.id).size)");
const pageNumber = (page: Page) => page.getByTestId("page-number");
const toolbarTool = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("toolbar") ?? "null")?.tool);

/** The pixel at (x, y) of a saved PNG (base64), read back in the page. */
function pixelOf(page: Page, data: string, x: number, y: number) {
  return page.evaluate(
    async ([b64, px, py]) => {
      const bytes = Uint8Array.from(atob(b64 as string), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d")!;
      ctx.drawImage(bitmap, 0, 0);
      return { size: [bitmap.width, bitmap.height], rgb: [...ctx.getImageData(px as number, py as number, 1, 1).data.slice(0, 3)] };
    },
    [data, x, y] as const,
  );
}

test("drawing with the mouse, the navigator buttons and the arrow keys make and visit pages", async ({ page }) => {
  const problems = await openBoard(page);
  await boardReady(page);
  await stroke(page, [200, 200], [400, 260]);
  await expect.poll(() => shapesPerPage(page)).toEqual([1]);
  await expect(pageNumber(page)).toHaveText("1 / 1");
  await expect(page.getByTestId("page-next")).toHaveText("Add");
  await page.getByTestId("page-next").click();
  await expect(pageNumber(page)).toHaveText("2 / 2");
  await stroke(page, [300, 300], [500, 200]);
  await stroke(page, [300, 400], [500, 420]);
  await expect.poll(() => shapesPerPage(page)).toEqual([1, 2]);
  await page.keyboard.press("ArrowLeft");
  await expect(pageNumber(page)).toHaveText("1 / 2");
  await expect(page.getByTestId("page-next")).toHaveText("Next");
  await expect(page.getByRole("button", { name: "Previous" })).toBeDisabled();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await expect(pageNumber(page)).toHaveText("3 / 3");
  expect(problems).toEqual([]);
});

test("on the last of 100 pages next is disabled and ArrowRight adds none", async ({ page }) => {
  await openBoard(page);
  await boardReady(page);
  await onEditor(page, "(e) => { for (let i = 1; i < 100; i++) e.createPage({ name: String(i + 1) }); e.setCurrentPage(e.getPages()[99].id); }");
  await expect(pageNumber(page)).toHaveText("100 / 100");
  await expect(page.getByTestId("page-next")).toBeDisabled();
  await expect(page.getByTestId("page-next")).toHaveText("Next");
  await page.keyboard.press("ArrowRight");
  await expect(pageNumber(page)).toHaveText("100 / 100");
});

test("a pattern locks the aspect and snaps; a solid or restore default unlocks without a snap", async ({ page }) => {
  await openBoard(page);
  await boardReady(page);
  const aspectCalls = async () => (await callsOf(page)).filter((c) => c.cmd === "set_whiteboard_aspect_lock" || c.cmd === "whiteboard_snap_to_aspect_16_9").map((c) => (c.cmd === "set_whiteboard_aspect_lock" ? `lock ${c.payload.locked}` : "snap"));
  await expect.poll(aspectCalls).toEqual(["lock false"]);

  await page.getByTestId("whiteboard-background").click();
  await page.getByTestId("background-pattern_tianzige_4x8").click();
  await expect(page.getByTestId("background-picker")).toBeHidden();
  await expect.poll(aspectCalls).toEqual(["lock false", "lock true", "snap"]);
  expect(await page.evaluate(() => localStorage.getItem("whiteboard.background"))).toBe('"pattern_tianzige_4x8"');
  await expect(page.getByTestId("whiteboard-root")).toHaveAttribute("data-background", "pattern_tianzige_4x8");

  // Restore default keeps the picker open and unlocks.
  await page.getByTestId("whiteboard-background").click();
  await page.getByRole("button", { name: "Restore default" }).click();
  await expect(page.getByTestId("background-picker")).toBeVisible();
  await expect(page.getByTestId("background-solid_white")).toHaveAttribute("aria-pressed", "true");
  await expect.poll(aspectCalls).toEqual(["lock false", "lock true", "snap", "lock false"]);

  // A refused lock skips the snap.
  await page.evaluate(() => ((window as unknown as { __boardAnswers: Record<string, unknown> }).__boardAnswers["set_whiteboard_aspect_lock"] = { error: "no whiteboard" }));
  await page.getByTestId("background-pattern_pinyin_three_lines").click();
  await expect.poll(aspectCalls).toEqual(["lock false", "lock true", "snap", "lock false", "lock true"]);
  // The refusal has been taken: a snap would have been sent right after it.
  await afterMockAnswers(page);
  expect(await aspectCalls()).toHaveLength(5);
});

test("the title bar and the page navigator take the background's contrast colours", async ({ page }) => {
  await openBoard(page, { local: { "whiteboard.background": "solid_dark_green" } });
  await boardReady(page);
  await expect(pageNumber(page)).toHaveCSS("color", "rgba(255, 255, 255, 0.85)");
  await expect(page.getByTestId("whiteboard-title-bar")).toHaveCSS("background-color", "rgb(27, 77, 62)");
  await expect(page.getByTestId("whiteboard-close")).toHaveCSS("color", "rgb(255, 255, 255)");
  await page.evaluate(() => {
    localStorage.setItem("whiteboard.background", '"pattern_cartesian_single"');
    window.dispatchEvent(new StorageEvent("storage", { key: "whiteboard.background" }));
  });
  // A pattern's bar is plain white with dark text.
  await expect(page.getByTestId("whiteboard-title-bar")).toHaveCSS("background-color", "rgb(255, 255, 255)");
  await expect(page.getByTestId("whiteboard-close")).toHaveCSS("color", "rgb(26, 26, 26)");
});

test("saving writes one PNG per page with ink, the pattern under the ink, and a second save gets a second folder", async ({ page }) => {
  await openBoard(page, { local: { "whiteboard.background": "pattern_tianzige_4x8" } });
  await boardReady(page);
  await stroke(page, [300, 300], [700, 300]);
  await page.getByTestId("page-next").click();
  await page.getByTestId("page-next").click();
  await stroke(page, [300, 200], [700, 200]);
  await expect.poll(() => shapesPerPage(page)).toEqual([1, 0, 1]);

  await page.getByTestId("whiteboard-save").click();
  await expect.poll(async () => Object.keys(await writtenFiles(page)).length, { timeout: 60_000 }).toBe(2);
  await page.getByTestId("whiteboard-save").click();
  await expect.poll(async () => Object.keys(await writtenFiles(page)).length, { timeout: 60_000 }).toBe(4);
  const files = await writtenFiles(page);
  const names = Object.keys(files);
  const folders = [...new Set(names.map((n) => n.slice(0, n.lastIndexOf("\\"))))];
  expect(folders).toHaveLength(2);
  expect(folders[0]).toMatch(/^C:\\Users\\me\\Boards\\ZovuDivideMouse_\d{14}$/);
  expect(names.map((n) => n.slice(n.lastIndexOf("\\") + 1))).toEqual(["1.png", "3.png", "1.png", "3.png"]);

  const first = files[names[0]!]!;
  // The ink is red; a cell's outline of the pattern (first cell's left edge, x 150/1600) is grey.
  const ink = await pixelOf(page, first, 500, 300);
  expect(ink.size).toEqual([1000, 562]);
  expect(ink.rgb[0]).toBeGreaterThan(180);
  expect(ink.rgb[1]).toBeLessThan(120);
  const outline = await pixelOf(page, first, Math.floor((150 / 1600) * 1000), 150);
  expect(outline.rgb.every((c) => c > 110 && c < 200)).toBe(true);
  const notify = (await callsOf(page)).filter((c) => c.cmd === "plugin:notification|notify");
  expect(notify).toHaveLength(2);
  expect(notify[0]!.payload).toMatchObject({ title: "Saved", body: `Files saved to ${folders[0]}` });
});

test("Escape selects the select tool in a window, and closes a full-screen one; right-click exit closes", async ({ page }) => {
  await openBoard(page, { local: { whiteboardRightClickAction: "exit" } });
  await boardReady(page);
  await page.mouse.move(500, 300);
  await page.keyboard.press("Escape");
  await expect.poll(() => toolbarTool(page)).toBe("select");
  expect(await cmdsOf(page, "close_whiteboard_window")).toEqual([]);

  // Right click does nothing while the tool is select; with a drawing tool the action runs.
  await page.mouse.click(500, 300, { button: "right" });
  await afterInputDispatched(page);
  expect(await cmdsOf(page, "close_whiteboard_window")).toEqual([]);
  await page.evaluate(() => {
    localStorage.setItem("toolbar", JSON.stringify({ tool: "draw", toolStyles: {} }));
    window.dispatchEvent(new StorageEvent("storage", { key: "toolbar" }));
  });
  await page.mouse.click(500, 300, { button: "right" });
  await expect.poll(() => cmdsOf(page, "close_whiteboard_window")).toEqual(["close_whiteboard_window"]);

  await page.getByTestId("whiteboard-fullscreen").click();
  await expect(page.getByTestId("whiteboard-fullscreen")).toHaveAttribute("aria-label", "Exit Fullscreen");
  expect((await callsOf(page)).find((c) => c.cmd === "set_whiteboard_fullscreen")?.payload).toEqual({ fullscreen: true });
  await page.keyboard.press("Escape");
  await expect.poll(() => cmdsOf(page, "close_whiteboard_window")).toEqual(["close_whiteboard_window", "close_whiteboard_window"]);
});

test("right-click clear empties every page", async ({ page }) => {
  await openBoard(page, { local: { whiteboardRightClickAction: "clear" } });
  await boardReady(page);
  await stroke(page, [300, 300], [600, 300]);
  await page.getByTestId("page-next").click();
  await stroke(page, [300, 300], [600, 350]);
  await expect.poll(() => shapesPerPage(page)).toEqual([1, 1]);
  await page.mouse.click(500, 200, { button: "right" });
  await expect.poll(() => shapesPerPage(page)).toEqual([0]);
  await expect(pageNumber(page)).toHaveText("1 / 1");
});

test("a pasted picture is placed in the middle, selected, and one undo takes it away; text is not taken", async ({ page }) => {
  await openBoard(page, { local: { toolbar: { tool: "select", toolStyles: {} } } });
  await boardReady(page);
  const png = pngBase64(400, 200);
  const paste = (kind: "image" | "text") =>
    page.evaluate(
      ([b64, k]) => {
        const data = new DataTransfer();
        if (k === "image") data.items.add(new File([Uint8Array.from(atob(b64 as string), (c) => c.charCodeAt(0))], "p.png", { type: "image/png" }));
        else data.setData("text/plain", "hello");
        document.querySelector(".tl-canvas")!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      },
      [png, kind] as const,
    );
  await paste("text");
  await page.waitForTimeout(300);
  expect(await shapesPerPage(page)).toEqual([0]);
  await paste("image");
  await expect.poll(() => shapesPerPage(page)).toEqual([1]);
  const placed = await onEditor<{ type: string; x: number; y: number; w: number; selected: boolean }>(page, "(e) => { const s = e.getCurrentPageShapes()[0]; return { type: s.type, x: s.x, y: s.y, w: s.props.w, selected: e.getSelectedShapeIds().includes(s.id) }; }");
  expect(placed).toEqual({ type: "image", x: 300, y: 181, w: 400, selected: true });
  await onEditor(page, "(e) => e.undo()");
  expect(await shapesPerPage(page)).toEqual([0]);
});

test("with a skin drawn by the overlay the board asks it to stay visible, and lets go 100 ms after", async ({ page }) => {
  await openBoard(page, { local: { cursor: "skin-1", "canvas.cursorVisible": false, "cursor.always_visible": false } });
  await boardReady(page);
  const holds = async () => (await callsOf(page)).filter((c) => c.cmd === "set_skin_temporary_always_visible").map((c) => c.payload);
  // The native-cursor mode reads false from the empty cursor.json: the overlay draws the pointer.
  await expect.poll(holds).toEqual([{ source: "whiteboard", visible: true }]);
  await expect(page.locator(".tb-cursor-hidden")).toHaveCount(1);
  await page.evaluate(() => {
    localStorage.setItem("cursor.always_visible", "true");
    window.dispatchEvent(new StorageEvent("storage", { key: "cursor.always_visible" }));
  });
  await expect.poll(holds).toEqual([
    { source: "whiteboard", visible: true },
    { source: "whiteboard", visible: false },
  ]);
});

test("in a try-out: no save, no picker, no kit persistence, and tool changes stay private", async ({ page }) => {
  await openBoard(page, { trial: { sessionId: 7, requestId: 1, tool: "whiteboard", geo: null, background: "pattern_cartesian_single", style: null }, local: { toolbar: { tool: "select", toolStyles: {} } } });
  await boardReady(page);
  await expect(page.getByTestId("whiteboard-root")).toHaveAttribute("data-background", "pattern_cartesian_single");
  await expect(page.getByTestId("whiteboard-save")).toHaveCount(0);
  await expect(page.getByTestId("whiteboard-background")).toHaveCount(0);
  // The try-out draws with the pen whatever the shared tool is.
  await stroke(page, [300, 300], [600, 320]);
  await expect.poll(() => shapesPerPage(page)).toEqual([1]);
  await page.keyboard.press("Escape");
  await expect.poll(() => cmdsOf(page, "onboarding_stop_tool")).toEqual(["onboarding_stop_tool"]);
  expect(await toolbarTool(page)).toBe("select");
  await page.waitForTimeout(600);
  const databases = await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name ?? ""));
  expect(databases.filter((n) => n.includes("zovudivide-whiteboard"))).toEqual([]);
});

test("outside a try-out the board is kept in the kit's persistence and comes back after a reload", async ({ page }) => {
  await openBoard(page);
  await boardReady(page);
  await stroke(page, [300, 300], [600, 320]);
  await expect.poll(() => shapesPerPage(page)).toEqual([1]);
  await expect.poll(async () => (await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name ?? ""))).some((n) => n.includes("zovudivide-whiteboard"))).toBe(true);
  await page.waitForTimeout(800);
  await page.reload();
  await boardReady(page);
  await expect.poll(() => shapesPerPage(page)).toEqual([1]);
});

for (const id of PICKER_BACKGROUNDS.filter((b) => b.startsWith("pattern_"))) {
  test(`the ${id} background looks as its reference picture`, async ({ page }) => {
    await openBoard(page, { local: { "whiteboard.background": id, whiteboardWatermark: false } });
    await boardReady(page);
    await expect(page).toHaveScreenshot(`${id}.png`, { clip: { x: 0, y: 28, width: 1000, height: 480 }, maxDiffPixelRatio: 0.01 });
  });
}

test("the settings panel writes the watermark, right-click action and auto-save settings the board reads", async ({ page }) => {
  await withSettingsMock(page, { answers: { hotkey_get: { value: { name: "hotkey_tool_whiteboard", value: "Alt+w", conflict: false } } } });
  await page.goto("/settings/features/whiteboard");
  const watermark = page.getByRole("switch", { name: "Watermark" });
  const autoSave = page.getByRole("switch", { name: "Auto Save" });
  await expect(watermark).toBeChecked();
  await expect(autoSave).toBeChecked();
  await expect(page.getByRole("radio", { name: "None" })).toBeChecked();
  await expect(page.locator('input[data-hotkey="hotkey_tool_whiteboard"]')).toBeVisible();
  await watermark.click();
  await autoSave.click();
  await page.getByRole("radio", { name: "Exit" }).check();
  await page.screenshot({ path: "test-results/whiteboard-settings.png" });
  const saved = await page.evaluate(() => ["whiteboardWatermark", "whiteboard.autoSave", "whiteboardRightClickAction"].map((k) => localStorage.getItem(k)));
  expect(saved).toEqual(["false", "false", '"exit"']);
});

test("a save into a folder that cannot be written tells the user why, in the page's language", async ({ page }) => {
  await openBoard(page, {
    local: { i18n: "de" },
    answers: { "plugin:fs|mkdir": { error: "Zugriff verweigert (os error 5)" } },
  });
  await boardReady(page);
  await stroke(page, [300, 300], [700, 300]);
  await page.getByTestId("whiteboard-save").click();
  const alert = page.getByTestId("whiteboard-save-failed");
  await expect(alert).toContainText("Die Tafel konnte nicht gespeichert werden");
  await expect(alert).toContainText(/Der Ordner C:\\Users\\me\\Boards\\ZovuDivideMouse_\d{14} konnte nicht angelegt werden: Zugriff verweigert \(os error 5\)/);
  expect(await writtenFiles(page)).toEqual({});
  await page.getByTestId("whiteboard-save-failed-close").click();
  await expect(alert).toHaveCount(0);
});

test("a page whose file cannot be written in the new folder names the file and the reason, in Chinese", async ({ page }) => {
  await openBoard(page, { local: { i18n: "zh" } });
  await boardReady(page);
  // The folder is made, but nothing may be written into it.
  await page.evaluate(() => {
    (window as unknown as { __boardAnswers: Record<string, unknown> }).__boardAnswers["plugin:fs|write_file"] = { error: "拒绝访问。 (os error 5)" };
  });
  await stroke(page, [300, 300], [700, 300]);
  await page.getByTestId("whiteboard-save").click();
  const alert = page.getByTestId("whiteboard-save-failed");
  await expect(alert).toContainText("白板保存失败");
  await expect(alert).toContainText(/无法写入 C:\\Users\\me\\Boards\\Tamberlo鼠标助手_\d{14}\\1\.png：拒绝访问。 \(os error 5\)/);
  expect(await writtenFiles(page)).toEqual({});
  const notify = (await callsOf(page)).filter((c) => c.cmd === "plugin:notification|notify");
  expect(notify).toHaveLength(0);
});

test("a saved page shows a dashed curved arrow and a custom colour as the board does", async ({ page }) => {
  await openBoard(page, { local: { whiteboardWatermark: false } });
  await boardReady(page);
  await onEditor(
    page,
    `(e) => {
      e.createShape({ type: "geo", x: 200, y: 160, meta: { customBrushColor: "#12a05c" }, props: { geo: "rectangle", w: 240, h: 150, color: "black", size: "l", fill: "none", dash: "solid" } });
      // A body as the curved-arrow tool leaves it: a point every 8 units along the curve.
      const points = {};
      for (let i = 0; i <= 40; i++) {
        const id = "a" + "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[i];
        points[id] = { id, index: id, x: i * 7, y: 120 * Math.sin((i / 40) * Math.PI) };
      }
      e.createShape({ type: "line", x: 520, y: 170, meta: { curvedArrowBody: true }, props: { spline: "cubic", dash: "dashed", size: "m", color: "blue", points } });
      e.selectNone();
    }`,
  );
  const region = { x: 180, y: 140, width: 660, height: 200 };
  const screen = (await page.screenshot({ clip: region })).toString("base64");
  await page.getByTestId("whiteboard-save").click();
  await expect.poll(async () => Object.keys(await writtenFiles(page)).length, { timeout: 60_000 }).toBe(1);
  const saved = Object.values(await writtenFiles(page))[0]!;
  const compared = await page.evaluate(
    async ([shot, png, r]) => {
      const pixels = async (b64: string, x: number, y: number) => {
        const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: "image/png" }));
        const canvas = new OffscreenCanvas(r.width, r.height);
        const ctx = canvas.getContext("2d")!;
        ctx.drawImage(bitmap, -x, -y);
        return ctx.getImageData(0, 0, r.width, r.height).data;
      };
      const a = await pixels(shot, 0, 0);
      const b = await pixels(png, r.x, r.y);
      // Each pixel read as green ink, blue ink or neither; an ink pixel matches when the other
      // picture has the same ink within one pixel (an export falls half a pixel off the screen, so
      // edge smoothing differs).
      const kind = (d: Uint8ClampedArray, i: number) => (d[i + 1]! - d[i]! > 60 && d[i + 1]! - d[i + 2]! > 30 ? 1 : d[i + 2]! - d[i]! > 60 ? 2 : 0);
      const near = (d: Uint8ClampedArray, x: number, y: number, k: number) => {
        for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if (kind(d, 4 * ((y + dy) * r.width + x + dx)) === k) return true;
        return false;
      };
      let ink = 0;
      let differing = 0;
      let green = 0;
      let blue = 0;
      for (let y = 1; y < r.height - 1; y++)
        for (let x = 1; x < r.width - 1; x++) {
          const i = 4 * (y * r.width + x);
          const [ka, kb] = [kind(a, i), kind(b, i)];
          if (kb === 1) green++;
          if (kb === 2) blue++;
          for (const [k, other] of [[ka, b], [kb, a]] as const) {
            if (k === 0) continue;
            ink++;
            if (!near(other, x, y, k)) differing++;
          }
        }
      return { share: differing / ink, green, blue };
    },
    [screen, saved, region] as const,
  );
  // The rectangle's green outline and the arrow's blue dashes are in the picture, and it matches
  // the screen but for edge smoothing.
  expect(compared.green).toBeGreaterThan(1000);
  expect(compared.blue).toBeGreaterThan(300);
  expect(compared.share).toBeLessThan(0.005);
});

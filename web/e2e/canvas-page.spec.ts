import { expect, test } from "@playwright/test";
import { answer, editorReady, emitToCanvas, logLines, onSlide, openCanvas, payloadsOf, setLocal, shapeCount, stroke, toolbarRecord } from "./canvas-mock";

// The canvas page against the mock native side: mounting, the toolbar's state, the exits, the
// zoom's requests and camera, the right button, the slide show and the tutorial's try-out.

test.describe("the desktop pen", () => {
  test("strokes with the pen make ink; Escape on the empty page hides the canvas, drops the tool and collapses the toolbar", async ({ page }) => {
    const problems = await openCanvas(page);
    await editorReady(page);
    await stroke(page, [200, 200], [400, 260]);
    await expect.poll(() => shapeCount(page)).toBe(1);

    // Escape with ink and collapseOnExitBrush off: the canvas hides, the toolbar stays.
    await setLocal(page, "toolbar.collapseOnExitBrush", false);
    await page.keyboard.press("Escape");
    await expect.poll(() => payloadsOf(page, "set_canvas_visible")).toEqual([{ visible: false, cursorTraceId: null, source: "desktop-escape" }]);
    expect((await toolbarRecord(page)).tool).toBeNull();
    expect(await payloadsOf(page, "set_toolbar_expanded")).toEqual([]);
    await expect(page.getByTestId("canvas-editor")).toHaveCount(0);

    // The pen again, on an empty page: Escape collapses the toolbar whatever the setting.
    await setLocal(page, "toolbar", { tool: "draw", toolStyles: {} });
    await editorReady(page);
    await page.keyboard.press("Escape");
    await expect.poll(() => payloadsOf(page, "set_toolbar_expanded")).toEqual([{ expanded: false }]);
    expect(await logLines(page, "[brush-cursor] escape-exit-request")).toHaveLength(2);
    expect(problems).toEqual([]);
  });

  test("the toolbar's empty-page Escape does nothing while the page holds ink, and leaves the empty page", async ({ page, context }) => {
    // No shape recognition: one undo takes the stroke itself away.
    await openCanvas(page, { local: { "toolbar.smartShapeEnabled": false } });
    await editorReady(page);
    await stroke(page, [200, 200], [400, 260]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await emitToCanvas(page, "toolbar-empty-escape-requested", null);
    // An event delivered after it whose listener asks something: an exit would have been sent before that.
    const reads = (await payloadsOf(page, "onboarding_trial_state")).length;
    await emitToCanvas(page, "onboarding-trial-changed", null);
    await expect.poll(async () => (await payloadsOf(page, "onboarding_trial_state")).length).toBe(reads + 1);
    expect(await payloadsOf(page, "set_canvas_visible")).toEqual([]);
    expect((await toolbarRecord(page)).tool).toBe("draw");

    // The toolbar's undo, from another window of the origin.
    const toolbar = await context.newPage();
    await toolbar.goto("/index.html");
    await toolbar.evaluate(() => new BroadcastChannel("pencil-channel").postMessage({ name: "undo" }));
    await expect.poll(() => shapeCount(page)).toBe(0);
    await emitToCanvas(page, "toolbar-empty-escape-requested", null);
    await expect.poll(() => payloadsOf(page, "set_canvas_visible")).toEqual([{ visible: false, cursorTraceId: null, source: "desktop-escape" }]);
    expect(await logLines(page, "[brush-cursor] escape-exit-request")).toEqual([expect.stringContaining('"source":"toolbar"')]);
  });

  test("the native clear with exitBrush clears the page and leaves the pen; window.clearCanvas leaves without collapsing", async ({ page }) => {
    await openCanvas(page);
    await editorReady(page);
    await stroke(page, [200, 200], [400, 260]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await emitToCanvas(page, "canvas-clear-requested", { exitBrush: true });
    await expect.poll(() => payloadsOf(page, "set_canvas_visible")).toEqual([{ visible: false, cursorTraceId: null }]);
    expect((await toolbarRecord(page)).tool).toBeNull();
    expect(await payloadsOf(page, "set_toolbar_expanded")).toEqual([{ expanded: false }]);

    await setLocal(page, "toolbar", { tool: "draw", toolStyles: {} });
    await editorReady(page);
    await stroke(page, [200, 200], [400, 260]);
    await emitToCanvas(page, "canvas-clear-requested", { exitBrush: false });
    await expect.poll(() => shapeCount(page)).toBe(0);
    expect((await toolbarRecord(page)).tool).toBe("draw");

    await page.evaluate(() => (window as unknown as { clearCanvas(): void }).clearCanvas());
    await expect.poll(async () => (await payloadsOf(page, "set_canvas_visible")).length).toBe(2);
    expect((await toolbarRecord(page)).tool).toBeNull();
    expect(await payloadsOf(page, "set_toolbar_expanded")).toHaveLength(1);
  });
});

test.describe("the zoom", () => {
  test("an open request clears the desktop's ink and answers empty false; on an empty page it answers true", async ({ page }) => {
    await openCanvas(page);
    await editorReady(page);
    await stroke(page, [200, 200], [400, 260]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await emitToCanvas(page, "screenzoom-open-requested", { requestId: 7, page: null });
    await expect.poll(() => payloadsOf(page, "screenzoom_open_prepared")).toEqual([{ requestId: 7, empty: false }]);
    await expect.poll(() => shapeCount(page)).toBe(0);
    await emitToCanvas(page, "screenzoom-open-requested", { requestId: 8, page: null });
    await expect.poll(() => payloadsOf(page, "screenzoom_open_prepared")).toEqual([
      { requestId: 7, empty: false },
      { requestId: 8, empty: true },
    ]);
    // A request for a slide while no show runs does not fit: answered, not empty.
    await emitToCanvas(page, "screenzoom-open-requested", { requestId: 9, page: { sessionId: "show-1", slideId: 256, pageEpoch: 2 } });
    await expect.poll(async () => (await payloadsOf(page, "screenzoom_open_prepared")).at(-1)).toEqual({ requestId: 9, empty: false });
  });

  test("without a tool the request is still answered, empty", async ({ page }) => {
    await openCanvas(page, { toolbar: { tool: null } });
    await emitToCanvas(page, "screenzoom-open-requested", { requestId: 3, page: null });
    await expect.poll(() => payloadsOf(page, "screenzoom_open_prepared")).toEqual([{ requestId: 3, empty: true }]);
  });

  test("the camera follows the zoom's view, the wheel goes to the zoom, Escape closes it, and the end clears the ink and leaves the pen", async ({ page }) => {
    await openCanvas(page, { toolbar: { tool: null } });
    const view = { scale: 2, sourceX: 480, sourceY: 270, canvasX: 0, canvasY: 0, monitorX: 0, monitorY: 0, pixelRatio: 1 };
    // The native side keeps the state it sent: the editor, mounted for it, reads it back.
    const first = { sessionId: 4, revision: 1, view, clearInk: false };
    await answer(page, "screenzoom_canvas_state", first);
    await emitToCanvas(page, "screenzoom-canvas-changed", first);
    await editorReady(page);
    await expect.poll(() => payloadsOf(page, "screenzoom_canvas_ready")).toEqual([{ sessionId: 4, revision: 1, active: true }]);
    expect(await page.evaluate(() => (window as unknown as { __canvas: { editor: { getCamera(): unknown } } }).__canvas.editor.getCamera())).toMatchObject({ x: -480, y: -270, z: 2 });
    expect(await logLines(page, "[screenzoom] ")).toEqual(
      expect.arrayContaining([expect.stringContaining("editor-mount-requested"), expect.stringContaining("camera-sync-start"), expect.stringContaining("camera-sync-acknowledged")]),
    );

    await page.mouse.move(500, 400);
    await page.mouse.wheel(0, -250);
    await expect.poll(async () => (await payloadsOf(page, "screenzoom_canvas_wheel")).reduce((n, p) => n + Number(p.steps), 0)).toBeGreaterThan(0);
    expect((await payloadsOf(page, "screenzoom_canvas_wheel"))[0]).toMatchObject({ sessionId: 4 });

    await page.keyboard.press("Escape");
    await expect.poll(() => payloadsOf(page, "screenzoom_close")).toEqual([{ clearInk: true }]);

    await setLocal(page, "toolbar", { tool: "draw", toolStyles: {} });
    await stroke(page, [300, 300], [420, 360]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await emitToCanvas(page, "screenzoom-canvas-changed", { sessionId: 4, revision: 2, view: null, clearInk: true });
    await expect.poll(async () => (await payloadsOf(page, "screenzoom_canvas_ready")).at(-1)).toEqual({ sessionId: 4, revision: 2, active: false });
    // The editor goes once the pen is left: the clear is read from its diagnostics line.
    await expect.poll(() => logLines(page, "[brush] clear-end")).toEqual([expect.stringContaining('"shapes":0')]);
    await expect.poll(() => payloadsOf(page, "set_canvas_visible")).toEqual([{ visible: false, cursorTraceId: null }]);
    await expect.poll(() => logLines(page, "[screenzoom] editor-mount-released")).toEqual(['[screenzoom] editor-mount-released {"sessionId":4}']);
  });

  test("an invalid view closes the zoom", async ({ page }) => {
    await openCanvas(page);
    await editorReady(page);
    await emitToCanvas(page, "screenzoom-canvas-changed", { sessionId: 5, revision: 1, view: { scale: 0.5, sourceX: 0, sourceY: 0, canvasX: 0, canvasY: 0, monitorX: 0, monitorY: 0, pixelRatio: 1 }, clearInk: false });
    await expect.poll(() => payloadsOf(page, "screenzoom_close")).toEqual([{}]);
    expect(await payloadsOf(page, "screenzoom_canvas_ready")).toEqual([]);
    expect(await logLines(page, "[screenzoom] camera-sync-failed")).toEqual([expect.stringContaining("INVALID_SCREENZOOM_VIEW")]);
  });
});

test.describe("a slide show", () => {
  test("confines the editor to the show's viewport; a clear resets the slide through the show; a zoom request on a slide with ink deletes nothing", async ({ page }) => {
    // A show entered with annotation: the canvas takes the pen, in red.
    await openCanvas(page, { toolbar: { tool: "mouse" }, answers: { powerpoint_status: { value: { ...onSlide, annotateOnEntry: true } } } });
    await editorReady(page);
    await expect.poll(async () => await toolbarRecord(page)).toMatchObject({ tool: "draw", toolStyles: { draw: { drawColor: "red" } } });
    const box = (await page.getByTestId("canvas-editor").boundingBox())!;
    const viewport = page.viewportSize()!;
    expect(box.x).toBeCloseTo(viewport.width * 0.125, 0);
    expect(box.width).toBeCloseTo(viewport.width * 0.75, 0);
    expect(box.height).toBeCloseTo(viewport.height, 0);

    await stroke(page, [box.x + 100, 200], [box.x + 300, 260]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await emitToCanvas(page, "canvas-clear-requested", { exitBrush: false });
    await expect.poll(() => payloadsOf(page, "powerpoint_reset_annotations")).toEqual([{ sessionId: "show-1", slideId: 256, pageEpoch: 2, scope: "page" }]);

    // The zoom on this slide: the slide holds ink, so the zoom does not open, and nothing goes.
    await emitToCanvas(page, "screenzoom-open-requested", { requestId: 11, page: { sessionId: "show-1", slideId: 256, pageEpoch: 2 } });
    await expect.poll(() => payloadsOf(page, "screenzoom_open_prepared")).toEqual([{ requestId: 11, empty: false }]);
    expect(await shapeCount(page)).toBe(1);
    expect(await payloadsOf(page, "powerpoint_reset_annotations")).toHaveLength(1);

    // Escape belongs to the show while it is connected.
    await page.keyboard.press("Escape");
    // The show's own handling of the same key press: a canvas exit would have been sent in that dispatch.
    await expect.poll(async () => (await payloadsOf(page, "dismiss_zoom_on_escape")).length).toBe(1);
    expect(await payloadsOf(page, "set_canvas_visible")).toEqual([]);

    // The show ends: the tool becomes the mouse and the toolbar collapses.
    await page.evaluate((state) => (window as unknown as { __tamberloMockBridge: { emit(e: string, p: unknown): void } }).__tamberloMockBridge.emit("powerpoint-state", state), { ...onSlide, connected: false });
    await expect.poll(async () => (await toolbarRecord(page)).tool).toBe("mouse");
    expect(await payloadsOf(page, "set_toolbar_expanded")).toEqual([{ expanded: false }]);
  });
});

test.describe("the tutorial's try-out", () => {
  test("during a canvas try-out the try-out's editor follows the zoom, not the paused desktop editor, and the zoom's end leaves the try-out", async ({ page }) => {
    await openCanvas(page, {
      toolbar: { tool: "draw" },
      answers: { onboarding_trial_state: { value: { sessionId: 2, requestId: 6, tool: "screenzoom", geo: null, background: null, style: null } } },
    });
    await expect(page.getByTestId("trial-editor")).toBeVisible();
    await expect(page.getByTestId("canvas-editor")).toHaveAttribute("data-paused", "true");
    await page.waitForFunction(() => "__trialCanvas" in window);
    const view = { scale: 2, sourceX: 480, sourceY: 270, canvasX: 0, canvasY: 0, monitorX: 0, monitorY: 0, pixelRatio: 1 };
    await emitToCanvas(page, "screenzoom-canvas-changed", { sessionId: 7, revision: 1, view, clearInk: false });
    await expect.poll(() => payloadsOf(page, "screenzoom_canvas_ready")).toEqual([{ sessionId: 7, revision: 1, active: true }]);
    const cameras = () =>
      page.evaluate(() => {
        const w = window as unknown as { __canvas?: { editor: { getCamera(): unknown } }; __trialCanvas: { editor: { getCamera(): unknown } } };
        return { trial: w.__trialCanvas.editor.getCamera(), desktop: w.__canvas?.editor.getCamera() ?? null };
      });
    const seen = await cameras();
    expect(seen.trial).toMatchObject({ x: -480, y: -270, z: 2 });
    expect(seen.desktop, "the paused desktop editor stays where it was").toMatchObject({ x: 0, y: 0, z: 1 });

    await emitToCanvas(page, "screenzoom-canvas-changed", { sessionId: 7, revision: 2, view: null, clearInk: true });
    await expect.poll(async () => (await payloadsOf(page, "screenzoom_canvas_ready")).at(-1)).toEqual({ sessionId: 7, revision: 2, active: false });
    await expect.poll(() => payloadsOf(page, "onboarding_stop_tool")).toHaveLength(1);
    expect((await cameras()).trial).toMatchObject({ x: 0, y: 0, z: 1 });
  });

  test("a canvas try-out gets its own editor, reports ready, and a toolbar change ends it", async ({ page }) => {
    await openCanvas(page, {
      toolbar: { tool: "draw" },
      answers: { onboarding_trial_state: { value: { sessionId: 2, requestId: 5, tool: "geometry", geo: null, background: null, style: null } } },
    });
    await expect(page.getByTestId("trial-editor")).toBeVisible();
    await expect.poll(() => payloadsOf(page, "onboarding_trial_ready")).toEqual([{ sessionId: 2, requestId: 5 }]);
    await expect(page.getByTestId("canvas-editor")).toHaveAttribute("data-paused", "true");
    expect(await page.evaluate(() => (window as unknown as { __trialCanvas: { editor: { getCurrentToolId(): string } } }).__trialCanvas.editor.getCurrentToolId())).toBe("sphere");

    await page.keyboard.press("Escape");
    await expect.poll(() => payloadsOf(page, "onboarding_stop_tool")).toHaveLength(1);
    expect(await payloadsOf(page, "set_canvas_visible")).toEqual([]);
    await setLocal(page, "toolbar", { tool: "highlight", toolStyles: {} });
    await expect.poll(() => payloadsOf(page, "onboarding_stop_tool")).toHaveLength(2);

    await answer(page, "onboarding_trial_state", null);
    await emitToCanvas(page, "onboarding-trial-changed", null);
    await expect(page.getByTestId("trial-editor")).toHaveCount(0);
    await expect(page.getByTestId("canvas-editor")).toHaveAttribute("data-paused", "false");
  });
});

test.describe("cursor and skin", () => {
  test("under a skin overlay with the canvas cursor off the editor's cursors are transparent and the skin is kept visible until 100 ms after the pen", async ({ page }) => {
    await openCanvas(page, { local: { cursor: "shou" }, nativeCursorMode: false });
    await editorReady(page);
    await expect(page.locator(".tb-cursor-hidden")).toHaveCount(1);
    await expect.poll(() => payloadsOf(page, "set_skin_temporary_always_visible")).toEqual([{ source: "canvas", visible: true }]);
    const cross = await page.locator(".tb-cursor-hidden").evaluate((el) => getComputedStyle(el).getPropertyValue("--tl-cursor-cross"));
    expect(cross).toContain("data:image/png");

    await setLocal(page, "canvas.cursorVisible", true);
    await expect(page.locator(".tb-cursor-hidden")).toHaveCount(0);
    await expect.poll(() => payloadsOf(page, "set_skin_temporary_always_visible")).toEqual([
      { source: "canvas", visible: true },
      { source: "canvas", visible: false },
    ]);
  });
});

test.describe("the right button", () => {
  test("a single right click clears after the double-click time, a double one leaves the pen", async ({ page }) => {
    // The page's clock stands still around the clicks: two quick clicks are a double click however
    // long a loaded machine takes between them, and a single one clears only once the case has
    // moved the clock past the double-click time.
    await page.clock.install();
    await openCanvas(page, { local: { rightClickAction: { enabled: true, single: "clear", double: "exit" } } });
    await editorReady(page);
    await stroke(page, [200, 200], [400, 260]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await page.clock.pauseAt(Date.now() + 60_000);
    const doubleClickMs = await page.evaluate(
      () => (window as unknown as { __canvas: { editor: { options: { doubleClickDurationMs: number } } } }).__canvas.editor.options.doubleClickDurationMs,
    );
    await page.mouse.click(600, 400, { button: "right" });
    await page.clock.runFor(doubleClickMs - 50);
    expect(await shapeCount(page)).toBe(1);
    await page.clock.runFor(100);
    await expect.poll(() => shapeCount(page)).toBe(0);
    expect(await payloadsOf(page, "set_canvas_visible")).toEqual([]);

    await page.mouse.click(600, 400, { button: "right" });
    await page.mouse.click(603, 402, { button: "right" });
    // Paired while the clock stood still; leaving the pen then runs in the page's own time.
    await page.clock.resume();
    await expect.poll(() => payloadsOf(page, "set_canvas_visible")).toEqual([{ visible: false, cursorTraceId: null }]);
  });
});

test.describe("drawing diagnostics", () => {
  test("a pen session logs enter, the first stroke and a resource sample, and exit with its sample when the pen is left", async ({ page }) => {
    await openCanvas(page);
    await editorReady(page);
    await stroke(page, [200, 200], [500, 300]);
    await expect.poll(() => payloadsOf(page, "brush_diagnostics_resources")).toHaveLength(1);
    const session = (await payloadsOf(page, "brush_diagnostics_resources"))[0]!.session as string;
    expect(session).toMatch(/^[0-9a-f]{32}$/);
    await setLocal(page, "toolbar", { tool: null });
    // A stall line may come too on this loaded machine.
    await expect.poll(async () => (await logLines(page, "[brush] ")).map((l) => l.split(" ")[1]).filter((e) => e !== "stall")).toEqual(["enter", "first-stroke", "sample", "exit"]);
    const sample = JSON.parse((await logLines(page, "[brush] sample"))[0]!.slice("[brush] sample ".length));
    expect(sample).toMatchObject({ session, tool: "draw", reason: "exit", strokes: 1, context: { surface: "desktop", zoom: false, ppt: false } });
    expect(sample.frames).toBeGreaterThan(0);
    console.log(`figure mock-bridge stroke p95 ${sample.p95Ms} ms over ${sample.frames} frames (max ${sample.maxFrameMs} ms)`);
  });
});

import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { gotoSettingsRoute } from "./desktop-program";
import { calls, documentDir, enterShow, logLines, shapes, slide1, startRun, stopRun, storedShapes, stroke, type Run, type State } from "./slide-ink";

// Slide ink the disk refused, on the real program under Wine: the show's own windows close with
// the show, so the presenter is told after it, by a tray notification and on the presentation
// settings page; the ink stays in the canvas's memory and reaches the disk once it takes it.

// An immutable folder refuses even root; the store cannot make the slide's generation folder in it.
const refuseWrites = (on: boolean) => spawnSync("chattr", [on ? "+i" : "-i", documentDir], { encoding: "utf8" });
const NOTIFY = "plugin:notification|notify";
const status = async (r: Run) => (await r.fromCanvas("powerpoint_status")).value as State;

let run: Run | undefined;

test.describe.serial("slide ink the disk refused", () => {
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(300_000);
    refuseWrites(false);
    rmSync(documentDir, { recursive: true, force: true });
    mkdirSync(documentDir, { recursive: true });
    run = await startRun(browser);
  });

  test.afterAll(async () => {
    refuseWrites(false);
    await stopRun(run);
    rmSync(documentDir, { recursive: true, force: true });
  });

  test("is told after the show ends, with the slide and the reason; once the folder takes writes the stroke is stored, the notice says so, and it comes back after a restart", async ({ browser }) => {
    test.setTimeout(420_000);
    let r = run!;
    expect(refuseWrites(true).status).toBe(0);
    const entered = await enterShow(r);
    await gotoSettingsRoute(r.settings, "/settings/features/powerpoint");
    await expect(r.settings.getByTestId("ppt-session-status")).toContainText("Talk.pptx");
    await r.canvas.bringToFront();
    await stroke(r, [300, 450], [650, 480]);
    await expect.poll(() => logLines("powerpoint_storage.write_failed path=").length, { timeout: 30_000 }).toBeGreaterThan(0);
    // During the show the controls bars say it; nothing is told outside them yet.
    expect(await calls(r, NOTIFY)).toBe(0);
    expect(logLines("powerpoint.ink_notice")).toEqual([]);
    await expect(r.settings.getByTestId("ppt-ink-notice")).toHaveCount(0);

    expect(await r.fromSettings("powerpoint_end_show", { sessionId: entered.sessionId })).toMatchObject({ ok: true });
    await expect.poll(async () => (await status(r)).connected, { timeout: 30_000 }).toBe(false);
    await expect.poll(() => logLines("powerpoint.ink_notice unsaved").length, { timeout: 30_000 }).toBe(1);
    expect(logLines("powerpoint.ink_notice unsaved")[0]).toContain('"presentation":"Talk.pptx","number":1');
    await expect.poll(() => calls(r, NOTIFY)).toBe(1);
    expect(logLines("notification not shown")).toEqual([]);
    const line = r.settings.getByTestId("ppt-ink-notice");
    await expect(line).toHaveText(/^Talk\.pptx 第 1 页的笔迹无法保存（.+），已暂存于内存/);
    await line.scrollIntoViewIfNeeded();
    await r.settings.screenshot({ path: "test-results/unsaved-ink-notice-unsaved.png" });
    expect(storedShapes(slide1)).toBe(0);

    // The folder takes writes again: the kept stroke goes to disk with the next try, and the
    // presenter hears that it is saved.
    expect(refuseWrites(false).status).toBe(0);
    await expect.poll(() => storedShapes(slide1), { timeout: 120_000 }).toBe(1);
    await expect(line).toHaveText(/^Talk\.pptx 第 1 页的笔迹已于 .+ 保存。$/, { timeout: 30_000 });
    await expect.poll(() => logLines("powerpoint.ink_notice saved").length).toBe(1);
    await expect.poll(() => calls(r, NOTIFY)).toBe(2);
    await line.scrollIntoViewIfNeeded();
    await r.settings.screenshot({ path: "test-results/unsaved-ink-notice-saved.png" });

    // A settings page opened afterwards shows the notice too.
    const later = await r.context.newPage();
    await gotoSettingsRoute(later, "/settings/features/powerpoint");
    await expect(later.getByTestId("ppt-ink-notice")).toHaveText(/已于 .+ 保存/, { timeout: 30_000 });

    await stopRun(r);
    run = undefined;
    r = run = await startRun(browser);
    expect((await enterShow(r)).slideId).toBe(slide1);
    await expect.poll(() => shapes(r), { timeout: 30_000 }).toBe(1);
  });
});

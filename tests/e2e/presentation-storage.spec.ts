import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDesktop, stopDesktop, windowOf } from "./desktop-program";
import { startFake } from "./fake-presentation";
import { documentDir, enterShow, logLines, open, shapes, slide2, slideNow, storedShapes, stroke, type Run, type State } from "./slide-ink";

// The annotation store on the real program under Wine when the disk is not kind: temporaries a
// killed write left behind, a slide file that is damaged, a folder that refuses every write.

const generation = join(documentDir, "generation-0");
const damaged = '{"version":1,"snapshot":{"schema":';
const stale = () => readdirSync(generation).filter((n) => /^\.\d+-\d+-\d+\.tmp$/.test(n));
const refuseWrites = (on: boolean) => spawnSync("chattr", [on ? "+i" : "-i", generation], { encoding: "utf8" });

let run: Run | undefined;

async function restart(browser: Parameters<typeof open>[0]): Promise<Run> {
  await run?.fake.stop();
  await run?.context.close();
  stopDesktop();
  await startDesktop();
  const r = await open(browser);
  r.fake = await startFake();
  run = r;
  return r;
}

async function turnTo(r: Run, slideId: number) {
  await r.canvas.bringToFront();
  await r.canvas.keyboard.press("ArrowRight");
  await expect.poll(() => slideNow(r), { timeout: 30_000 }).toBe(slideId);
}

test.describe.serial("slide ink storage on the real program", () => {
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(300_000);
    refuseWrites(false);
    rmSync(documentDir, { recursive: true, force: true });
    mkdirSync(generation, { recursive: true });
    writeFileSync(join(generation, `${slide2}.json`), damaged);
    // What 50 writes killed between their temporary and its rename leave, from other runs.
    for (let i = 0; i < 50; i++) writeFileSync(join(generation, `.${4_000_000 + i}-1765900000000000000-${i}.tmp`), "killed mid-write");
    await restart(browser);
  });

  test.afterAll(async () => {
    refuseWrites(false);
    await run?.fake.stop();
    await run?.context.close();
    stopDesktop();
    rmSync(documentDir, { recursive: true, force: true });
  });

  test("50 stale temporaries beside a slide are gone once the program opens the slide folder", async () => {
    test.setTimeout(180_000);
    expect(stale()).toHaveLength(50);
    await enterShow(run!);
    await expect.poll(() => stale().length, { timeout: 30_000 }).toBe(0);
    expect(readFileSync(join(generation, `${slide2}.json`), "utf8")).toBe(damaged);
  });

  test("ink drawn on a slide whose file is damaged is saved, the damaged file is kept aside, and the ink comes back after a restart", async ({ browser }) => {
    test.setTimeout(300_000);
    let r = run!;
    await turnTo(r, slide2);
    await expect.poll(() => shapes(r)).toBe(0);
    await stroke(r, [400, 300], [700, 340]);
    await expect.poll(() => storedShapes(slide2), { timeout: 20_000 }).toBe(1);
    const aside = readdirSync(generation).filter((n) => n.startsWith(`${slide2}.json.unreadable-`));
    expect(aside).toHaveLength(1);
    expect(readFileSync(join(generation, aside[0]!), "utf8")).toBe(damaged);

    r = await restart(browser);
    await enterShow(r);
    await turnTo(r, slide2);
    await expect.poll(() => shapes(r), { timeout: 30_000 }).toBe(1);
  });

  test("with the ink folder refusing writes, the controls tell of the failed save with its reason and the end-show button still ends the show", async () => {
    test.setTimeout(180_000);
    const r = run!;
    const controls = await r.context.newPage();
    await controls.goto((await windowOf("powerpoint_controls"))!.url);
    expect(refuseWrites(true).status).toBe(0);
    await r.canvas.bringToFront();
    await stroke(r, [300, 450], [650, 480]);
    await expect(controls.getByRole("status").filter({ hasText: /该页笔迹无法保存（.+）/ })).toBeVisible({ timeout: 30_000 });
    await controls.screenshot({ path: "test-results/presentation-storage-save-failed.png" });
    expect(logLines("powerpoint_storage.write_failed path=").length).toBeGreaterThan(0);

    const button = await r.context.newPage();
    await button.goto((await windowOf("powerpoint_end_show_button"))!.url);
    await button.getByRole("button", { name: "结束放映" }).click();
    await expect.poll(async () => ((await r.fromCanvas("powerpoint_status")).value as State).connected, { timeout: 30_000 }).toBe(false);
    await expect.poll(async () => "hwnd" in (await r.fake.control.must({ op: "show_info" })), { timeout: 30_000 }).toBe(false);
    // The stored slide is what it was before the refused write.
    expect(storedShapes(slide2)).toBe(1);
  });
});

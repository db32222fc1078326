import { expect, test, type Page } from "@playwright/test";
import { spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { env, invokeFrom, openSettingsWindow, root, startDesktop, stopDesktop, wine, windowOf } from "./desktop-program";

// The controls page in the real program under Wine: the fake presentation program runs a 12-slide
// show, automatic detection enters it, and the controls windows' pages (opened in Chromium
// through the development host) draw their bars and report their layouts, which size the native
// windows.

const fakeDir = process.env.TAMBERLO_FAKE_DIR ?? join(root, "build/windows/tests/fakes/presentation/bin");
const fakeExe = join(fakeDir, "powerpnt.exe");
const toWindows = (path: string) => "Z:" + path.replace(/\//g, "\\");

let fake: ChildProcess | undefined;
let socket: Socket | undefined;
let scratch = "";

async function startFake(): Promise<void> {
  const registered = spawnSync(join(root, "scripts/wine-run"), [fakeExe, "--register", "PowerPoint.Application"], { env, encoding: "utf8", timeout: 60_000 });
  expect(registered.status, registered.stdout + registered.stderr).toBe(0);
  scratch = mkdtempSync(join(tmpdir(), "tamberlo-controls-page-"));
  const setup = join(scratch, "setup.jsonl");
  const controlFile = join(scratch, "control.json");
  const slides = Array.from({ length: 12 }, (_, i) => ({ id: 256 + i, colour: [20 * i, 200 - 10 * i, 90] }));
  writeFileSync(
    setup,
    [
      { op: "presenter" },
      { op: "register_active", object: "app", progid: "PowerPoint.Application" },
      { op: "deck", key: "talk", slides, name: "Talk.pptx", path: "C:\\Decks", full_name: "C:\\Decks\\Talk.pptx" },
      { op: "show", deck: "talk" },
    ]
      .map((line) => JSON.stringify(line))
      .join("\n") + "\n",
  );
  fake = wine([fakeExe, "--control-file", toWindows(controlFile), "--setup", toWindows(setup)]);
  await expect.poll(() => existsSync(controlFile), { timeout: 60_000 }).toBe(true);
  const { port } = JSON.parse(readFileSync(controlFile, "utf8")) as { port: number };
  socket = await new Promise<Socket>((done, fail) => {
    const s = connect(port, "127.0.0.1", () => done(s));
    s.once("error", fail);
  });
}

test.describe.serial("controls page on the real program", () => {
  test.beforeAll(async () => {
    test.setTimeout(240_000);
    await startDesktop();
    await startFake();
  });

  test.afterAll(async () => {
    try {
      socket?.write(JSON.stringify({ op: "quit" }) + "\n");
    } catch {
      // already gone
    }
    socket?.destroy();
    if (fake?.pid) {
      try {
        process.kill(-fake.pid);
      } catch {
        // already gone
      }
    }
    stopDesktop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test("the bottom bars show 1 / 12 and their layout reports size their native windows", async ({ page, context }) => {
    test.setTimeout(240_000);
    const settings = await openSettingsWindow();
    await page.goto(settings.url);
    const token = new URL(settings.url).searchParams.get("devhost_token")!;
    let id = 700;
    const invoke = (cmd: string, payload: unknown = {}) => invokeFrom(page, token, ++id, cmd, payload);
    expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toMatchObject({ ok: true });
    await expect.poll(async () => Boolean(await windowOf("powerpoint_controls")), { timeout: 60_000 }).toBe(true);
    await expect.poll(async () => ((await invoke("powerpoint_status")) as { value?: { connected?: boolean } }).value?.connected, { timeout: 60_000 }).toBe(true);

    const sizes: Record<string, { width: number; height: number }> = {};
    const tabs: Page[] = [];
    for (const label of ["powerpoint_controls", "powerpoint_controls_bottomLeft"]) {
      const tab = await context.newPage();
      tabs.push(tab);
      await tab.setViewportSize({ width: 288, height: 82 });
      await tab.goto((await windowOf(label))!.url);
      // The pages speak Chinese under Wine.
      await expect(tab.getByTestId("ppt-counter")).toHaveText("1/ 12", { timeout: 30_000 });
      await expect(tab.getByRole("button", { name: "上一页" })).toBeDisabled();
      await expect(tab.getByRole("button", { name: "下一页" })).toBeEnabled();
    }
    // 194 × 0.7 + 2 × 8 × 0.7 wide; at least 64 × 0.7 + 16 × 0.7 high, more when the drawn bar is
    // taller in this tab's fonts (the display scale is 1 here). The window starts at 288 × 82.
    for (const label of ["powerpoint_controls", "powerpoint_controls_bottomLeft"]) {
      await expect
        .poll(async () => {
          const answer = (await invoke("plugin:window|inner_size", { label })) as { value?: { width: number; height: number } };
          sizes[label] = answer.value!;
          return answer.value?.width;
        }, { timeout: 30_000 })
        .toBe(147);
      expect(sizes[label]!.height).toBeGreaterThanOrEqual(56);
      expect(sizes[label]!.height).toBeLessThanOrEqual(60);
    }
    await tabs[0]!.screenshot({ path: "test-results/controls-page-bottom-right.png" });
  });
});

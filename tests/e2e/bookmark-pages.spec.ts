import { expect, test, type Page } from "@playwright/test";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, env, gotoSettingsRoute, setAside, startDesktop, stopDesktop } from "./desktop-program";
import { markerProgram } from "./marker-program";
import { openToolbarTab } from "./toolbar-tab";

// The bookmark pages against tamberlo-desktop.exe under Wine through the development host: the
// settings tab writes toolbar.json on disk, the toolbar page's orbit reads it, pages it with the
// wheel and runs a local bookmark.

const storePath = join(appData, "toolbar.json");
// A program the user picked lies outside the folders pages can write (the program's data folder
// is one of them: a bookmark there is refused).
const programs = join(env.WINEPREFIX!, "drive_c/tamberlo-e2e-orbit");
const marker = join(programs, "orbit-marker.exe");
const markerOnWindows = "C:\\tamberlo-e2e-orbit\\orbit-marker.exe";
let putBack: () => void = () => {};

// Eight websites on closed loopback ports (their icon lookups fail at once), then the local marker program.
const websites = Array.from({ length: 8 }, (_, i) => ({ id: `w${i}`, type: "website", value: `http://127.0.0.1:${i + 1}/`, title: `Site ${i}`, iconStyle: "auto" }));
const local = { id: "marker", type: "local", value: markerOnWindows, title: "Marker", iconStyle: "auto" };

type Cfg = { activeSchemeId: string; schemes: { id: string; bookmarks: { type: string; value: string; title: string; icon?: string }[] }[] };
const onDisk = () => JSON.parse(readFileSync(storePath, "utf8")).bookmarkSchemeConfig as Cfg;

test.describe.serial("bookmark pages under Wine", () => {
  test.beforeAll(async () => {
    test.setTimeout(180_000);
    mkdirSync(appData, { recursive: true });
    mkdirSync(programs, { recursive: true });
    putBack = setAside(storePath);
    writeFileSync(marker, markerProgram());
    rmSync(`${marker}.ran`, { force: true });
    writeFileSync(
      storePath,
      JSON.stringify({ bookmarkSchemeConfig: { activeSchemeId: "scheme_default", schemes: [{ id: "scheme_default", name: "方案1", bookmarks: [...websites, local] }] } }),
    );
    await startDesktop();
  });

  test.afterAll(async () => {
    await stopDesktop();
    putBack();
    rmSync(programs, { recursive: true, force: true });
  });

  test("nine bookmarks make two orbit pages; the wheel cycles them and a click on the local one runs it and closes the orbit", async ({ page }) => {
    test.setTimeout(120_000);
    const tab = await openToolbarTab(page);
    try {
      await expect(page.getByTestId("toolbar-ball")).toBeVisible({ timeout: 30_000 });
      // Timing figure: from the click to eight items drawn (the click's 220 ms deferral included).
      await page.evaluate(() => {
        const w = window as unknown as { __clickAt?: number; __eightAt?: number };
        document.querySelector('[data-testid="toolbar-ball"]')!.addEventListener("click", () => (w.__clickAt = performance.now()), { once: true });
        const look = () => {
          if (document.querySelectorAll('[data-testid="orbit-bookmark"]').length === 8) w.__eightAt = performance.now();
          else requestAnimationFrame(look);
        };
        look();
      });
      // The page ignores a click while it is still reading its native state, or for a moment after
      // the native side asks it not to open, and shows neither: a click that left the ball collapsed
      // is made again, far enough apart that two never count as a double click.
      const view = page.getByTestId("toolbar-view");
      await expect
        .poll(
          async () => {
            if ((await view.getAttribute("data-mode")) === "collapsed") await page.getByTestId("toolbar-ball").click();
            return view.getAttribute("data-mode");
          },
          { timeout: 20_000, intervals: [1_500] },
        )
        .toBe("orbit");
      await expect.poll(() => page.evaluate(() => (window as unknown as { __eightAt?: number }).__eightAt !== undefined)).toBe(true);
      console.log(`orbit with eight bookmarks drawn ${await page.evaluate(() => Math.round((window as unknown as { __eightAt: number; __clickAt: number }).__eightAt - (window as unknown as { __clickAt: number }).__clickAt))} ms after the click`);
      await tab.settled();
      await expect(page.getByTestId("orbit-bookmark")).toHaveCount(8);
      await page.getByTestId("toolbar-ball").hover();
      await page.mouse.wheel(0, 100);
      await expect(page.getByTestId("orbit-bookmark")).toHaveCount(1);
      await page.mouse.wheel(0, 100);
      await expect(page.getByTestId("orbit-bookmark")).toHaveCount(8);
      await page.mouse.wheel(0, -100);
      await expect(page.getByRole("button", { name: "Marker" })).toBeVisible();
      // The marker's file icon was asked again and is shown.
      await expect(page.locator('[data-bookmark-id="marker"] img')).toHaveAttribute("src", /^data:image\/png;base64,/, { timeout: 20_000 });
      await page.getByRole("button", { name: "Marker" }).click();
      await expect.poll(() => existsSync(`${marker}.ran`), { timeout: 20_000 }).toBe(true);
      await expect(page.getByTestId("toolbar-view")).toHaveAttribute("data-mode", "collapsed", { timeout: 10_000 });
    } finally {
      tab.stop();
    }
  });

  async function bookmarkTab(page: Page) {
    await gotoSettingsRoute(page, "/settings/floatingball/bookmark");
    await expect(page.getByTestId("bookmark-grid")).toBeVisible({ timeout: 30_000 });
  }

  test("the settings tab saves a bare host with https:// and without its full-width comma, and a picked local file with its icon", async ({ page }) => {
    test.setTimeout(120_000);
    // The file dialog's answer comes from the test: a real dialog cannot be driven here.
    await page.route("**/__ipc/invoke", async (route) => {
      const body = JSON.parse(route.request().postData() ?? "{}") as { id: number; cmd: string };
      if (body.cmd === "plugin:dialog|open") await route.fulfill({ json: { kind: "reply", id: body.id, ok: true, value: markerOnWindows } });
      else await route.fallback();
    });
    await bookmarkTab(page);
    await expect(page.getByTestId("bookmark-card")).toHaveCount(9);

    await page.getByTestId("bookmark-add").click();
    let dialog = page.getByTestId("bookmark-dialog");
    await dialog.getByTestId("bookmark-value").fill("example.com，");
    await dialog.getByTestId("bookmark-title").fill("Example");
    await dialog.getByTestId("bookmark-save").click();
    await expect(dialog).toBeHidden();
    await expect.poll(() => onDisk().schemes[0]!.bookmarks.at(-1)?.value).toBe("https://example.com");

    await page.getByTestId("bookmark-add").click();
    dialog = page.getByTestId("bookmark-dialog");
    await dialog.getByRole("radio", { name: "本地文件/程序" }).check();
    await dialog.getByTestId("bookmark-browse").click();
    await expect(dialog.getByTestId("bookmark-title")).toHaveValue("orbit-marker.exe");
    await dialog.getByTestId("bookmark-save").click();
    await expect(dialog).toBeHidden();
    await expect.poll(() => onDisk().schemes[0]!.bookmarks.length).toBe(11);
    const saved = onDisk().schemes[0]!.bookmarks.at(-1)!;
    expect([saved.type, saved.value, saved.title]).toEqual(["local", markerOnWindows, "orbit-marker.exe"]);
    expect(saved.icon).toMatch(/^data:image\/png;base64,/);
    await expect(page.getByTestId("bookmark-card").last().locator("img")).toHaveAttribute("src", saved.icon!);
  });
});

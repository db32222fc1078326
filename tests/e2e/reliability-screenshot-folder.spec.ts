import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { userInfo } from "node:os";
import { join } from "node:path";
import { appData, appDataOnWindows, env, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop } from "./desktop-program";

// A page can write screenshot.json's saveDirectory itself, past the folder picker: the real
// program under Wine must then save on the Desktop, with the usual toast, and never into the
// system's folders or its own data.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const prefix = process.env.WINEPREFIX ?? join(wineDir, "prefix");
const user = userInfo().username;
const desktopFolder = join(prefix, "drive_c/users", user, "Desktop");
const product = "Tamberlo\u9f20\u6807\u52a9\u624b_";

function display(): string {
  return process.env.DISPLAY ?? `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
}

function shotsIn(folder: string): string[] {
  return existsSync(folder) ? readdirSync(folder).filter((n) => n.startsWith(product) && n.endsWith(".png")) : [];
}

/** Whether a window titled as the toast is on the X display now. */
function toastShown(): boolean {
  const found = spawnSync("xdotool", ["search", "--name", "^Screenshot saved$"], { env: { ...env, DISPLAY: display() }, encoding: "utf8" });
  return found.status === 0 && found.stdout.trim() !== "";
}

test.beforeAll(async () => {
  await startDesktop({ lang: "en" });
});

test.afterAll(() => {
  stopDesktop();
});

const refused = [
  { name: "a folder under the Windows folder", windows: "C:\\windows\\system32", unix: join(prefix, "drive_c/windows/system32") },
  { name: "the program's own data folder", windows: appDataOnWindows, unix: appData },
];

for (const c of refused) {
  test(`${c.name} written by a page gives a PNG on the Desktop and the saved toast`, async ({ page }) => {
    const invoke = await pageInvoker(page, await openSettingsWindow());
    const rid = (await invoke("plugin:store|load", { path: "screenshot.json" })).value;
    expect(await invoke("plugin:store|set", { rid, key: "saveDirectory", value: c.windows })).toMatchObject({ ok: true });
    const before = new Set(shotsIn(desktopFolder));
    const outputBefore = programOutput().length;

    const [answer] = await Promise.all([
      invoke("screenshot_save"),
      expect.poll(toastShown, { intervals: [50], timeout: 30_000 }).toBe(true),
    ]);
    expect(answer).toMatchObject({ ok: true, value: null });

    const added = shotsIn(desktopFolder).filter((n) => !before.has(n));
    expect(added).toHaveLength(1);
    expect(shotsIn(c.unix)).toEqual([]);
    const log = programOutput().slice(outputBefore);
    expect(log).toContain(`screenshot folder ${c.windows} lies in `);
    expect(log).toContain("; saving to the Desktop");
    expect(log).toMatch(new RegExp(`saved screenshot: C:\\\\users\\\\${user}\\\\Desktop\\\\${product}\\d{14}_\\d{3}(_\\d+)?\\.png`, "i"));
  });
}

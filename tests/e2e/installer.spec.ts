import { expect, test } from "@playwright/test";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, appDataOnWindows, buildTestInstaller, env, root, setAside, startDesktop, stopDesktop, wineDir } from "./desktop-program";

// The installer and uninstaller of the update tests' build, run silently under Wine as a user's
// update or removal would run them.

const build = join(root, "build/windows");
const installer = join(build, "installer-test", "Tamberlo_2.6.0_x64-setup.exe");
const installDir = join(appData, "../../Local/Programs/Tamberlo");
const installDirOnWindows = appDataOnWindows.replace("\\Roaming\\com.dervaniapp.desktop", "\\Local\\Programs\\Tamberlo");
const updates = join(appData, "../../Local/com.dervaniapp.desktop/updates");
const runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.dervaniapp.desktop";
const configPath = join(appData, "config.json");

function wineRun(args: string[], timeout = 240_000) {
  return spawnSync(join(root, "scripts/wine-run"), args, { env, encoding: "utf8", timeout });
}
const runValue = (name: string): string | null => {
  const query = wineRun(["reg", "query", runKey, "/v", name], 60_000);
  return query.status === 0 ? query.stdout : null;
};
const processes = () => String(spawnSync("ps", ["-eo", "args"], { timeout: 30_000 }).stdout);

let putBackConfig = () => {};

test.describe.configure({ mode: "serial" });

test.beforeAll(() => {
  test.setTimeout(600_000);
  buildTestInstaller();
  putBackConfig = setAside(configPath);
});

test.afterAll(() => {
  stopDesktop();
  spawnSync(join(root, "scripts/wine-stop"), { env, timeout: 120_000 });
  putBackConfig();
});

test("while the program keeps running, the silent installer waits, replaces nothing and ends with exit code 2", async () => {
  test.setTimeout(300_000);
  rmSync(installDir, { recursive: true, force: true });
  wineRun(["reg", "delete", uninstallKey, "/f"]);
  await startDesktop();
  const run = wineRun([installer, "/S"]);
  expect(run.status, run.stderr).toBe(2);
  expect(existsSync(join(installDir, "uninstall.exe")), "nothing was installed").toBe(false);
  stopDesktop();
});

test("uninstall.exe /S takes the start-up entry and the downloaded updates away and keeps the settings", async () => {
  test.setTimeout(400_000);
  const installed = wineRun([installer, "/S"]);
  expect(installed.status, installed.stderr).toBe(0);
  expect(existsSync(join(installDir, "uninstall.exe"))).toBe(true);
  // The installer started the new program: it goes, as a user would quit it.
  await expect.poll(() => /Programs\\Tamberlo\\tamberlo-desktop\.exe/i.test(processes()), { timeout: 90_000 }).toBe(true);
  spawnSync(join(root, "scripts/wine-stop"), { env, timeout: 120_000 });

  // What the general page writes for start at log-on, and another program's entry.
  expect(wineRun(["reg", "add", runKey, "/v", "Tamberlo鼠标助手", "/d", `"${installDirOnWindows}\\tamberlo-desktop.exe"`, "/f"]).status).toBe(0);
  expect(wineRun(["reg", "add", runKey, "/v", "SomeoneElse", "/d", "C:\\other\\other.exe", "/f"]).status).toBe(0);
  mkdirSync(join(updates, "0123456789abcdef"), { recursive: true });
  writeFileSync(join(updates, "0123456789abcdef", "Tamberlo_2.6.0_x64-setup.exe"), "an installer handed over");
  mkdirSync(appData, { recursive: true });
  writeFileSync(configPath, JSON.stringify({ lang: "zh" }));

  wineRun([join(installDir, "uninstall.exe"), "/S"]);
  // The uninstaller runs on from a copy of itself: its outcome is waited for, not its exit.
  await expect.poll(() => existsSync(join(installDir, "tamberlo-desktop.exe")), { timeout: 120_000 }).toBe(false);
  await expect.poll(() => runValue("Tamberlo鼠标助手"), { timeout: 120_000 }).toBeNull();
  await expect.poll(() => existsSync(updates), { timeout: 120_000 }).toBe(false);
  expect(runValue("SomeoneElse"), "other programs' entries stay").not.toBeNull();
  expect(wineRun(["reg", "query", uninstallKey]).status).not.toBe(0);
  expect(existsSync(configPath), "the settings stay").toBe(true);
  wineRun(["reg", "delete", runKey, "/v", "SomeoneElse", "/f"]);
});

test("while the program keeps running, uninstall.exe /S waits, removes nothing, keeps its entry and ends with exit code 2", async () => {
  test.setTimeout(400_000);
  const installed = wineRun([installer, "/S"]);
  expect(installed.status, installed.stderr).toBe(0);
  // The installer started the new program, which holds its single-instance object meanwhile.
  await expect.poll(() => /Programs\\Tamberlo\\tamberlo-desktop\.exe/i.test(processes()), { timeout: 90_000 }).toBe(true);
  // _?= runs the uninstaller in place rather than from a copy, so its exit code is its own.
  const run = wineRun([join(installDir, "uninstall.exe"), "/S", `_?=${installDirOnWindows}`]);
  expect(run.status, run.stderr).toBe(2);
  for (const file of ["tamberlo-desktop.exe", "tamberlo-cursor.exe", "uninstall.exe", "resources"])
    expect(existsSync(join(installDir, file)), `${file} stays`).toBe(true);
  expect(wineRun(["reg", "query", uninstallKey]).status, "the uninstall entry stays").toBe(0);

  // Once the program is gone the same uninstaller removes it all.
  spawnSync(join(root, "scripts/wine-stop"), { env, timeout: 120_000 });
  const removed = wineRun([join(installDir, "uninstall.exe"), "/S", `_?=${installDirOnWindows}`]);
  expect(removed.status, removed.stderr).toBe(0);
  expect(existsSync(join(installDir, "tamberlo-desktop.exe"))).toBe(false);
  expect(wineRun(["reg", "query", uninstallKey]).status).not.toBe(0);
});

test("while the program keeps running, the uninstaller run by hand says so in a message box, removes nothing, keeps its entry and ends with exit code 2", async () => {
  test.setTimeout(400_000);
  const installed = wineRun([installer, "/S"]);
  expect(installed.status, installed.stderr).toBe(0);
  await expect.poll(() => /Programs\\Tamberlo\\tamberlo-desktop\.exe/i.test(processes()), { timeout: 90_000 }).toBe(true);
  const display = `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
  const x = (args: string[]) => spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", timeout: 30_000 });
  // The uninstaller's page is titled "Tamberlo Uninstall: <step>"; its message box carries the bare caption.
  const named = (pattern: string) => x(["search", "--onlyvisible", "--name", pattern]).stdout.split("\n").filter(Boolean);
  // Keys sent to a window are ignored by Wine, and a window given the focus from outside can lose
  // it to the program's own: a click makes it the active window, then Return is typed, until the
  // uninstaller has moved on.
  const pressReturnUntil = (pattern: string, moved: () => boolean, timeout: number) =>
    expect
      .poll(
        () => {
          const id = named(pattern)[0];
          if (id && !moved()) {
            x(["mousemove", "--window", id, "8", "8", "click", "1"]);
            x(["key", "Return"]);
          }
          return moved();
        },
        { timeout },
      )
      .toBe(true);
  // The program's windows are up, so none of them comes up over the uninstaller later.
  await expect.poll(() => named("Tamberlo鼠标助手").length, { timeout: 90_000 }).toBeGreaterThan(0);
  const uninstall = spawn(join(root, "scripts/wine-run"), [join(installDir, "uninstall.exe"), `_?=${installDirOnWindows}`], { env });
  let code: number | null | undefined;
  const exited = new Promise<number | null>((done) => uninstall.on("exit", (c) => done((code = c))));
  // The confirmation page: its default button starts the removal, which waits for the program.
  await pressReturnUntil("Uninstall: Confirmation", () => named("Uninstall: Uninstalling").length === 1, 120_000);
  // The wait runs out: the message box, with the bare caption.
  await expect.poll(() => named("Uninstall$").length, { timeout: 120_000 }).toBe(1);
  expect(existsSync(join(installDir, "tamberlo-desktop.exe")), "nothing is removed while the box is up").toBe(true);
  await pressReturnUntil("Uninstall$", () => named("Uninstall$").length === 0, 60_000);
  // The removal stopped: the page offers only Close.
  await pressReturnUntil("Uninstall: Completed", () => code !== undefined, 60_000);
  expect(await exited).toBe(2);
  for (const file of ["tamberlo-desktop.exe", "tamberlo-cursor.exe", "uninstall.exe", "resources"])
    expect(existsSync(join(installDir, file)), `${file} stays`).toBe(true);
  expect(wineRun(["reg", "query", uninstallKey]).status, "the uninstall entry stays").toBe(0);
  spawnSync(join(root, "scripts/wine-stop"), { env, timeout: 120_000 });
});

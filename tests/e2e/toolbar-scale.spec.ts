import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, env, root, startDesktop, stopDesktop } from "./desktop-program";

// The toolbar's first size and place at display scale 1.5: the Wine session starts with 144 DPI
// (LogPixels), which is put back to what it was afterwards.

const probeExe = process.env.TAMBERLO_TOOLBAR_PROBE ?? join(root, "build/windows/tests/toolbar/toolbar_probe.exe");
const storePath = join(appData, "toolbar.json");
const key = "HKCU\\Control Panel\\Desktop";

function wineRun(...args: string[]) {
  return spawnSync(join(root, "scripts/wine-run"), args, { env, encoding: "utf8", timeout: 60_000 });
}

let previousStore: string | undefined;
let previousDpi: string | undefined;

test.beforeAll(async () => {
  test.setTimeout(240_000);
  previousStore = existsSync(storePath) ? readFileSync(storePath, "utf8") : undefined;
  rmSync(storePath, { force: true });
  const query = wineRun("reg", "query", key, "/v", "LogPixels");
  previousDpi = /LogPixels\s+REG_DWORD\s+(0x[0-9a-f]+)/i.exec(query.stdout)?.[1];
  expect(wineRun("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f").status).toBe(0);
  // The setting is read when the session starts.
  spawnSync(join(root, "scripts/wine-stop"), { env, stdio: "ignore", timeout: 60_000 });
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  if (previousDpi) wineRun("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", `${Number(previousDpi)}`, "/f");
  else wineRun("reg", "delete", key, "/v", "LogPixels", "/f");
  spawnSync(join(root, "scripts/wine-stop"), { env, stdio: "ignore", timeout: 60_000 });
  if (previousStore === undefined) rmSync(storePath, { force: true });
  else writeFileSync(storePath, previousStore);
});

test("at scale 1.5 the ball window is 106 × 106 and starts 161 px from the monitor's right edge", () => {
  const r = wineRun(probeExe, "info");
  expect(r.status, r.stdout + r.stderr).toBe(0);
  const w = JSON.parse(r.stdout.split("\n").find((l) => l.startsWith("{"))!) as {
    x: number;
    y: number;
    width: number;
    height: number;
    monitor: { x: number; y: number; width: number; height: number };
  };
  expect([w.width, w.height]).toEqual([106, 106]);
  expect(w.monitor.x + w.monitor.width - w.x).toBe(161);
  expect(w.monitor.y + w.monitor.height - w.y).toBe(161);
});

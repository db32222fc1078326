import { expect } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, env, root, startDesktop, stopDesktop } from "./desktop-program";

// The toolbar probe (tests/toolbar) run under Wine beside tamberlo-desktop.exe, and the program
// started on a first toolbar start (no toolbar.json; what the prefix had is put back afterwards).

export const probeExe = process.env.TAMBERLO_TOOLBAR_PROBE ?? join(root, "build/windows/tests/toolbar/toolbar_probe.exe");
export const storePath = join(appData, "toolbar.json");
export const keyInputExe = process.env.TAMBERLO_KEY_INPUT ?? join(root, "build/windows/tests/hotkey/key_input.exe");

export type ProbeInfo = {
  hwnd: number;
  x: number;
  y: number;
  width: number;
  height: number;
  visible: boolean;
  topmost: boolean;
  toolwindow: boolean;
  appwindow: boolean;
  layered: boolean;
  monitor: { x: number; y: number; width: number; height: number };
};

export function probeRun(...args: string[]) {
  return spawnSync(join(root, "scripts/wine-run"), [probeExe, ...args], { env, encoding: "utf8", timeout: 60_000 });
}

export function probe(...args: string[]): string {
  const run = probeRun(...args);
  expect(run.status, `toolbar_probe ${args.join(" ")}: ${run.stdout}${run.stderr}`).toBe(0);
  return run.stdout;
}

/** The toolbar's window, or another of the program's windows by its title; none when it is not there. */
export function windowInfo(title?: string): ProbeInfo | undefined {
  const run = probeRun("info", ...(title ? [title] : []));
  if (run.status === 3) return undefined;
  expect(run.status, run.stdout + run.stderr).toBe(0);
  return JSON.parse(run.stdout.split("\n").find((l) => l.startsWith("{"))!) as ProbeInfo;
}

/** Presses the virtual keys on the system's keyboard and lets them go in reverse, as the user does outside our windows. */
export function pressOnSystem(...vks: number[]): void {
  const run = spawnSync(join(root, "scripts/wine-run"), [keyInputExe, "press", ...vks.map(String)], { env, encoding: "utf8", timeout: 60_000 });
  expect(run.status, `key_input press ${vks.join(" ")}: ${run.stdout}${run.stderr}`).toBe(0);
}

export function toolbarInfo(): ProbeInfo {
  const w = windowInfo();
  expect(w, "the toolbar window").toBeTruthy();
  return w!;
}

let previousStore: string | undefined;

export async function startWithoutToolbarStore(): Promise<void> {
  previousStore = existsSync(storePath) ? readFileSync(storePath, "utf8") : undefined;
  rmSync(storePath, { force: true });
  await startDesktop();
}

export function stopAndRestoreToolbarStore(): void {
  stopDesktop();
  if (previousStore === undefined) rmSync(storePath, { force: true });
  else writeFileSync(storePath, previousStore);
}

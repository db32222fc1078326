import { expect } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { env, root } from "./desktop-program";

// The toolbar's native window as a small Wine program reads and pokes it.

const probeExe = process.env.TAMBERLO_TOOLBAR_PROBE ?? join(root, "build/windows/tests/toolbar/toolbar_probe.exe");

export type ToolbarInfo = {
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

export function probe(...args: string[]): string {
  const run = spawnSync(join(root, "scripts/wine-run"), [probeExe, ...args], { env, encoding: "utf8", timeout: 60_000 });
  expect(run.status, `toolbar_probe ${args.join(" ")}: ${run.stdout}${run.stderr}`).toBe(0);
  return run.stdout;
}

export function toolbarInfo(): ToolbarInfo {
  const line = probe("info")
    .split("\n")
    .find((l) => l.startsWith("{"));
  return JSON.parse(line!) as ToolbarInfo;
}

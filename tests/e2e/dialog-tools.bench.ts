import { expect, test } from "@playwright/test";
import { loadavg } from "node:os";
import { callerOf, openSettingsWindow, pageInvoker, programOutput, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// How long the spotlight and the magnifier take to open (from the page call to the program's
// "opened" line) alone, while the whiteboard's folder dialog is up, and while a countdown opened
// after the dialog is up too. The dialog's call is made from here, not from a browser tab: a tab's
// call held open for the dialog's whole life takes one of the browser's six connections to the
// development host, which the other tabs' event streams share.

type Invoke = (cmd: string, payload?: unknown) => Promise<{ ok: boolean; error?: string }>;

const ROUNDS = Number(process.env.DIALOG_BENCH_ROUNDS ?? 3);
const count = (re: RegExp) => (programOutput().match(re) ?? []).length;
const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");

const tools = {
  spotlight: { cmd: "open_spotlight_window", opened: /spotlight opened on the monitor/g },
  magnifier: { cmd: "open_magnifier_window", opened: /magnifier opened on the monitor/g },
};

// One opening and its close; the close is waited for, so that the next call opens again.
async function openingMs(invoke: Invoke, tool: keyof typeof tools): Promise<number> {
  const { cmd, opened } = tools[tool];
  const before = count(opened);
  const started = Date.now();
  expect((await invoke(cmd)).ok).toBe(true);
  await expect.poll(() => count(opened), { timeout: 60_000, intervals: [25] }).toBeGreaterThan(before);
  const ms = Date.now() - started;
  const dropped = count(/drop app/g);
  expect((await invoke(cmd)).ok).toBe(true);
  await expect.poll(() => count(/drop app/g), { timeout: 60_000, intervals: [50] }).toBeGreaterThan(dropped);
  return ms;
}

async function figures(invoke: Invoke, state: string): Promise<string[]> {
  const lines: string[] = [];
  for (const tool of Object.keys(tools) as (keyof typeof tools)[]) {
    const times: number[] = [];
    for (let i = 0; i < ROUNDS; ++i) times.push(await openingMs(invoke, tool));
    times.sort((a, b) => a - b);
    lines.push(`  ${state}, ${tool}: median ${times[Math.floor(times.length / 2)]} ms (${times.join(", ")}), load ${load()}`);
  }
  return lines;
}

test.beforeAll(() => startDesktop());
test.afterAll(() => stopDesktop());

test("tool opening times with and without a folder dialog up", async ({ page, context }) => {
  test.setTimeout(ROUNDS * 12 * 60_000);
  const settings = (await pageInvoker(page, await openSettingsWindow())) as Invoke;
  expect((await settings("open_whiteboard_window")).ok).toBe(true);
  await expect.poll(async () => Boolean(await windowOf("whiteboard")), { timeout: 30_000 }).toBe(true);
  const lines = await figures(settings, "no dialog");

  const dialog = callerOf((await windowOf("whiteboard"))!)("plugin:dialog|open", { directory: true, title: "Bench folder" });
  dialog.catch(() => {}); // ends with the program
  lines.push(...(await figures(settings, "folder dialog up")));

  expect((await settings("open_countdown_window")).ok).toBe(true);
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 30_000 }).toBe(true);
  await (await context.newPage()).goto((await windowOf("countdown"))!.url);
  lines.push(...(await figures(settings, "folder dialog and countdown up")));
  console.log(`tool openings through the development host:\n${lines.join("\n")}`);
});

import { expect, test } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, root, startDesktop, stopDesktop } from "./desktop-program";

// The canvas page's slide-ink repository against the real annotation store: tamberlo-desktop.exe
// under Wine with the development host, the repository bundled on its own and run in a page of
// the program in Chromium, calling the real commands through the page's own transport.

const documentKey = `c:\\talks\\ink-${randomBytes(6).toString("hex")}.pptx`;
let documentDir = "";
let bundle = "";

test.beforeAll(async () => {
  test.setTimeout(150_000);
  const web = join(root, "web");
  const out = join(root, "build/e2e/ink-bundle.js");
  const built = spawnSync("npx", ["rolldown", "src/powerpoint/ink/testing/page-bundle.ts", "--format", "iife", "--name", "tamberloInk", "--file", out], {
    cwd: web,
    encoding: "utf8",
  });
  expect(built.status, built.stderr + built.stdout).toBe(0);
  bundle = readFileSync(out, "utf8");
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  if (documentDir) rmSync(documentDir, { recursive: true, force: true });
});

test("a slide written by one repository reads back from the store in a fresh one, as the file it wrote", async ({ page }) => {
  const window = await openSettingsWindow();
  await page.goto(window.url);
  // The pages' policy allows no inline script; a global eval is what a native script runs as.
  await page.evaluate((code) => void (0, eval)(code), bundle);
  const result = await page.evaluate(async (documentKey) => {
    type Ink = typeof import("../../web/src/powerpoint/ink/testing/page-bundle");
    const ink = (globalThis as unknown as { tamberloInk: Ink }).tamberloInk;
    // The save worker comes with the canvas page's build; here the page writes the text itself.
    const codec = () => ink.createInkCodec(() => {
      throw new Error("no worker in this page");
    }, () => {});
    const none = { getItem: () => null };
    const snapshot = { store: { "shape:a": { id: "shape:a", typeName: "shape", x: 12.5, text: "笔迹" } }, schema: { schemaVersion: 2, sequences: {} } };
    const writer = new ink.AnnotationRepository({ legacy: none, codec: codec(), warn: () => {} });
    await writer.write(documentKey, 5, true, snapshot);
    await writer.flush();
    const reader = new ink.AnnotationRepository({ legacy: none, codec: codec(), warn: () => {} });
    let info: unknown;
    const read = await reader.read(documentKey, 5, true, (i) => (info = i));
    const again: unknown[] = [];
    await reader.read(documentKey, 5, true, (i) => again.push(i));
    return { documentId: ink.documentIdOf(documentKey), read, info, again, listed: await ink.nativeAnnotationFiles.list(ink.documentIdOf(documentKey)) };
  }, documentKey);

  documentDir = join(appData, "powerpoint-annotations", "v1", result.documentId);
  expect(result.read).toEqual({ store: { "shape:a": { id: "shape:a", typeName: "shape", x: 12.5, text: "笔迹" } }, schema: { schemaVersion: 2, sequences: {} } });
  expect(result.info).toMatchObject({ source: "file", parser: "page" });
  expect(result.again).toMatchObject([{ source: "cache" }]);
  expect(result.listed).toEqual([5]);
  expect(readFileSync(join(documentDir, "generation-0", "5.json"), "utf8")).toBe(
    `{"version":1,"snapshot":{"store":{"shape:a":{"id":"shape:a","typeName":"shape","x":12.5,"text":"笔迹"}},"schema":{"schemaVersion":2,"sequences":{}}}}`,
  );
});

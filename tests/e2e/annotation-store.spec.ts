import { expect, test } from "@playwright/test";
import { randomBytes } from "node:crypto";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, pageInvoker, startDesktop, stopDesktop } from "./desktop-program";

// The annotation store's four commands as a page calls them: tamberlo-desktop.exe under Wine with
// the development host, the settings page loaded in Chromium, the files checked in the prefix.

// A document of its own for each run: the prefix is shared with the other Wine tests.
const documentId = randomBytes(16).toString("hex").toUpperCase();
const documentDir = join(appData, "powerpoint-annotations", "v1", documentId.toLowerCase());

const slide = (n: number) =>
  JSON.stringify({ version: 1, snapshot: { schema: { schemaVersion: 2 }, store: { [`shape:${n}`]: { x: n } } } });

test.beforeAll(async () => {
  test.setTimeout(150_000);
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  rmSync(documentDir, { recursive: true, force: true });
});

test("a written slide reads back character for character and lies at its path in the roaming folder", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  expect(await invoke("powerpoint_read_annotations", { documentId, slideId: 3 })).toMatchObject({
    ok: true,
    value: { data: null, legacyAllowed: true },
  });

  // Extra members, white space, key order and non-ASCII text all stay as the page sent them.
  const data = ` {"zeta":[1.50,-0,1e2],"version":1,"snapshot":{"store":{"t":"笔迹 é \\u00e9 🖱"},"schema":{}},"extra":null}\n`;
  expect(await invoke("powerpoint_write_annotations", { documentId, slideId: 3, data })).toMatchObject({ ok: true, value: null });
  const read = await invoke("powerpoint_read_annotations", { documentId: documentId.toLowerCase(), slideId: 3 });
  expect(read).toMatchObject({ ok: true, value: { legacyAllowed: false } });
  expect((read.value as { data: string }).data).toBe(data);
  expect(Object.keys(read.value as object)).toEqual(["data", "legacyAllowed"]);

  expect(readFileSync(join(documentDir, "generation-0", "3.json"), "utf8")).toBe(data);
  expect(await invoke("powerpoint_list_annotations", { documentId })).toMatchObject({ ok: true, value: [3] });
});

test("the command layer refuses a slideId beyond 32 bits and the store refuses what it cannot keep", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  const tooLarge = await invoke("powerpoint_write_annotations", { documentId, slideId: 2147483648, data: slide(9) });
  expect(tooLarge.ok).toBe(false);
  expect(tooLarge.error).toMatch(/^invalid args `slideId` for command `powerpoint_write_annotations`/);
  expect(existsSync(join(documentDir, "generation-0", "9.json"))).toBe(false);

  const cases: [unknown, string][] = [
    [{ documentId: documentId.slice(1), slideId: 1, data: slide(1) }, "INVALID_DOCUMENT_ID"],
    [{ documentId, slideId: 0, data: slide(1) }, "INVALID_SLIDE_ID"],
    [{ documentId, slideId: 1, data: '{"version":1,"snapshot":null}' }, "INVALID_ANNOTATIONS"],
    [{ documentId, slideId: 1, data: '{"version":1.0,"snapshot":{"schema":{},"store":{}}}' }, "INVALID_ANNOTATIONS"],
  ];
  for (const [payload, error] of cases) {
    expect(await invoke("powerpoint_write_annotations", payload), JSON.stringify(payload)).toMatchObject({ ok: false, error });
  }
});

test("a document clear answers at once and later reads give null without the legacy fallback", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  for (let n = 1; n <= 40; n++) {
    expect(await invoke("powerpoint_write_annotations", { documentId, slideId: n, data: slide(n) })).toMatchObject({ ok: true });
  }
  const started = Date.now();
  expect(await invoke("powerpoint_clear_annotation_files", { documentId, slideId: null })).toMatchObject({ ok: true, value: null });
  const answeredMs = Date.now() - started;
  console.log(`document clear with 40 slide files answered in ${answeredMs} ms`);

  expect(readFileSync(join(documentDir, "generation.json"), "utf8")).toBe("1");
  for (const slideId of [1, 3, 40, 41]) {
    expect(await invoke("powerpoint_read_annotations", { documentId, slideId })).toMatchObject({
      ok: true,
      value: { data: null, legacyAllowed: false },
    });
  }
  expect(await invoke("powerpoint_list_annotations", { documentId })).toMatchObject({ ok: true, value: [] });
  // The old generation's folder goes on the clean-up thread, after the answer.
  await expect.poll(() => existsSync(join(documentDir, "generation-0")), { timeout: 20_000 }).toBe(false);
  expect(readdirSync(documentDir).filter((name) => name.endsWith(".tmp"))).toEqual([]);
});

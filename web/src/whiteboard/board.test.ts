// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createShapeId, type Editor, type TLShapeId } from "tldraw";
import { headlessEditor } from "../whiteboard-kit/testing/headless-editor";
import { goToNextPage, goToPreviousPage } from "./Board";
import { clearBoard } from "./clear";
import { MAX_PAGES } from "./navigator";
import { SaveError, saveBoard, type SaveIo } from "./save";

let editor: Editor;
beforeEach(() => {
  editor = headlessEditor({ options: { maxPages: MAX_PAGES } });
});
afterEach(() => editor.dispose());

const undos = () => (editor as unknown as { history: { getNumUndos(): number } }).history.getNumUndos();
const geo = (x: number, props: { isLocked?: boolean; w?: number } = {}) => {
  const id = createShapeId();
  editor.createShape({ id, type: "geo", x, y: 0, isLocked: props.isLocked ?? false, props: { w: props.w ?? 10, h: 10 } });
  return id;
};
const text = (x: number) => {
  const id = createShapeId();
  editor.createShape({ id, type: "text", x, y: 0, props: { text: "keep" } });
  return id;
};
/** Pages with these shape counts; the editor ends on the first. */
function board(counts: number[]) {
  counts.forEach((n, i) => {
    if (i > 0) goToNextPage(editor);
    for (let k = 0; k < n; k++) geo(k * 20);
  });
  editor.setCurrentPage(editor.getPages()[0]!.id);
}
const pageIndex = () => editor.getPages().findIndex((p) => p.id === editor.getCurrentPageId());

describe("clearing", () => {
  it("scope all on three pages leaves one empty first page, in one undo step", () => {
    board([2, 1, 3]);
    const first = editor.getPages()[0]!.id;
    goToNextPage(editor);
    clearBoard(editor, { scope: "all" });
    expect(editor.getPages().map((p) => p.id)).toEqual([first]);
    expect(editor.getCurrentPageId()).toBe(first);
    expect(editor.getCurrentPageShapeIds().size).toBe(0);
    // One undo brings every page and shape back.
    editor.undo();
    expect(editor.getPages()).toHaveLength(3);
    expect(editor.getPages().map((p) => editor.getPageShapeIds(p.id).size)).toEqual([2, 1, 3]);
  });

  it("a single page whose only shapes are locked is left alone, with no undo step", () => {
    geo(0, { isLocked: true });
    geo(50, { isLocked: true });
    const before = undos();
    clearBoard(editor, { scope: "current" });
    clearBoard(editor, { scope: "all" });
    expect(editor.getCurrentPageShapeIds().size).toBe(2);
    expect(undos()).toBe(before);
  });

  it("the current page only, and with text kept, leave the rest", () => {
    board([2, 0]);
    goToNextPage(editor);
    geo(0);
    const keep = text(40);
    clearBoard(editor, { scope: "current", preserveText: true });
    expect([...editor.getCurrentPageShapeIds()]).toEqual([keep]);
    clearBoard(editor, { scope: "current" });
    expect(editor.getCurrentPageShapeIds().size).toBe(0);
    goToPreviousPage(editor);
    expect(editor.getCurrentPageShapeIds().size).toBe(2);
  });
});

describe("pages", () => {
  it("next adds pages up to 100, then does nothing; previous stops at the first", () => {
    for (let i = 0; i < 120; i++) goToNextPage(editor);
    expect(editor.getPages()).toHaveLength(MAX_PAGES);
    expect(pageIndex()).toBe(MAX_PAGES - 1);
    goToNextPage(editor);
    expect(pageIndex()).toBe(MAX_PAGES - 1);
    for (let i = 0; i < 120; i++) goToPreviousPage(editor);
    expect(pageIndex()).toBe(0);
    goToNextPage(editor);
    expect([pageIndex(), editor.getPages().length]).toEqual([1, MAX_PAGES]);
  });
});

describe("saving", () => {
  type Written = { path: string; bytes: string };
  function fakeIo(options: { picked?: string | null; existing?: string[]; failOn?: number; failCmd?: string; duringFirst?: () => void } = {}) {
    const written: Written[] = [];
    const calls: string[] = [];
    const exported: { ids: TLShapeId[]; bounds: unknown; dark: boolean }[] = [];
    const io: SaveIo = {
      now: () => new Date(2026, 4, 6, 7, 8, 9),
      invoke: async (cmd, args = {}) => {
        calls.push(cmd);
        if (cmd === options.failCmd) throw "Access is denied. (os error 5)";
        if (cmd === "plugin:dialog|open") return options.picked === undefined ? "C:\\boards" : options.picked;
        if (cmd === "plugin:fs|exists") return (options.existing ?? []).includes(String(args.path));
        if (cmd === "plugin:fs|write_file") written.push({ path: String(args.path), bytes: atob(String(args.data)) });
        if (cmd === "plugin:notification|is_permission_granted") return true;
        return null;
      },
      exportPng: async (_e, ids, bounds, dark) => {
        if (options.failOn === exported.length) throw new Error("export failed");
        if (exported.length === 0) options.duringFirst?.();
        exported.push({ ids, bounds, dark });
        // jsdom's Blob cannot be read back: the fake PNG carries its label.
        return { label: `page${exported.length}` } as unknown as Blob;
      },
      compose: async (png) => new TextEncoder().encode((png as unknown as { label: string }).label),
    };
    return { io, written, calls, exported };
  }
  const settings = { prefix: "Board", client: { w: 800, h: 450 }, background: { colour: "#fff", image: null, size: "auto" }, dark: false, notice: (p: string) => ({ title: "Saved", body: p }) };

  it("three pages with an empty second write 1.png and 3.png into a new folder, then notify", async () => {
    board([2, 0, 1]);
    const { io, written, calls } = fakeIo();
    const result = await saveBoard(editor, settings, io);
    expect(result).toEqual({ folder: "C:\\boards\\Board_20260506070809", files: ["1.png", "3.png"] });
    expect(written.map((w) => [w.path, w.bytes])).toEqual([
      ["C:\\boards\\Board_20260506070809\\1.png", "page1"],
      ["C:\\boards\\Board_20260506070809\\3.png", "page2"],
    ]);
    expect(calls.indexOf("plugin:fs|mkdir")).toBeLessThan(calls.indexOf("plugin:fs|write_file"));
    expect(calls.at(-1)).toBe("plugin:notification|notify");
  });

  it("a stroke that becomes a clean shape while an earlier page exports is saved as that shape", async () => {
    board([1, 1]);
    const last = editor.getPages()[1]!.id;
    const { io, written, exported } = fakeIo({
      duringFirst: () => {
        // What shape recognition does a second after pen-up: the stroke goes, a new shape comes.
        const [stroke] = [...editor.getPageShapeIds(last)];
        editor.deleteShapes([stroke!]);
        editor.createShape({ id: createShapeId("clean"), type: "geo", parentId: last, x: 0, y: 0, props: { w: 10, h: 10 } });
      },
    });
    await saveBoard(editor, settings, io);
    expect(written.map((w) => w.path.split("\\").pop())).toEqual(["1.png", "2.png"]);
    expect(exported[1]!.ids).toEqual([createShapeId("clean")]);
  });

  it("a save in the same second as an earlier one gets its own folder", async () => {
    board([1]);
    const { io, written } = fakeIo({ existing: ["C:\\boards\\Board_20260506070809", "C:\\boards\\Board_20260506070809_1"] });
    await saveBoard(editor, settings, io);
    expect(written.map((w) => w.path)).toEqual(["C:\\boards\\Board_20260506070809_2\\1.png"]);
  });

  it("a page's picture takes in ink beyond the window", async () => {
    geo(1500, { w: 300 });
    const { io, exported } = fakeIo();
    await saveBoard(editor, settings, io);
    expect(exported[0]!.bounds).toEqual({ x: 0, y: 0, w: 1800, h: 450 });
  });

  it("no folder picked writes nothing; a failed export stops at that page and keeps what was written", async () => {
    board([1, 1, 1]);
    const none = fakeIo({ picked: null });
    expect(await saveBoard(editor, settings, none.io)).toBeNull();
    expect(none.calls).toEqual(["plugin:dialog|open"]);
    const failing = fakeIo({ failOn: 1 });
    await expect(saveBoard(editor, settings, failing.io)).rejects.toMatchObject({ stage: "export", page: 2, reason: "export failed" });
    expect(failing.written.map((w) => w.path.split("\\").pop())).toEqual(["1.png"]);
    expect(failing.calls).not.toContain("plugin:notification|notify");
  });

  it.each([
    ["plugin:fs|exists", { stage: "folder", path: "C:\\boards", page: 0 }],
    ["plugin:fs|mkdir", { stage: "folder", path: "C:\\boards\\Board_20260506070809", page: 0 }],
    ["plugin:fs|write_file", { stage: "write", path: "C:\\boards\\Board_20260506070809\\1.png", page: 1 }],
  ])("a failing %s stops the save with its step, path and the native side's reason", async (failCmd, want) => {
    board([1, 1]);
    const failing = fakeIo({ failCmd });
    const error = await saveBoard(editor, settings, failing.io).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SaveError);
    expect(error).toMatchObject({ ...want, reason: "Access is denied. (os error 5)" });
    expect(failing.written).toEqual([]);
  });

  it("tells the compositor where the window lies in the picture, so ink left of the window moves the background with it", async () => {
    geo(-200, { w: 100 });
    const windows: unknown[] = [];
    const { io } = fakeIo();
    const compose = io.compose;
    io.compose = (png, size, background, window) => (windows.push({ size, window }), compose(png, size, background, window));
    await saveBoard(editor, settings, io);
    expect(windows).toEqual([{ size: { w: 1000, h: 450 }, window: { x: 200, y: 0, w: 800, h: 450 } }]);
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createShapeId, type Editor } from "tldraw";
import { installMockBridge } from "../../shell/mock-bridge";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { mockTransport } from "../../shell/transports";
import { headlessEditor } from "../testing/headless-editor";
import { clearPage, slideShowScope } from "./clear";

let editor: Editor;
beforeEach(() => {
  editor = headlessEditor();
});
afterEach(() => {
  editor.dispose();
  resetIpcForTests();
});

const geo = (x: number, isLocked = false) => {
  const id = createShapeId();
  editor.createShape({ id, type: "geo", x, y: 0, isLocked, props: { w: 10, h: 10 } });
  return id;
};
const text = (x: number) => {
  const id = createShapeId();
  editor.createShape({ id, type: "text", x, y: 0, props: { text: "keep" } });
  return id;
};
const undos = () => (editor as unknown as { history: { getNumUndos(): number } }).history.getNumUndos();

describe("clearing a page", () => {
  it("with only locked shapes deletes nothing and writes no history mark", async () => {
    geo(0, true);
    geo(20, true);
    editor.clearHistory();
    await clearPage(editor, { scope: "current" });
    expect(editor.getCurrentPageShapeIds().size).toBe(2);
    expect(undos()).toBe(0);
  });

  it("deletes every unlocked top-level shape in one undoable step; locked ones stay", async () => {
    const locked = geo(0, true);
    geo(20);
    geo(40);
    editor.selectAll();
    await clearPage(editor, { scope: "current" });
    expect([...editor.getCurrentPageShapeIds()]).toEqual([locked]);
    expect(editor.getSelectedShapeIds()).toEqual([]);
    editor.undo();
    expect(editor.getCurrentPageShapeIds().size).toBe(3);
  });

  it("keeping text takes text out of groups and deletes the rest, locks or not", async () => {
    const kept = text(0);
    const grouped = text(50);
    const other = geo(100);
    editor.setCurrentTool("select");
    editor.groupShapes([grouped, other]);
    geo(200, true);
    const logged: string[] = [];
    await clearPage(editor, { scope: "current", keep: "text", log: (label, d) => logged.push(`${label} ${d.shapes}`) });
    expect(new Set(editor.getCurrentPageShapeIds())).toEqual(new Set([kept, grouped]));
    expect(editor.getShape(grouped)!.parentId).toBe(editor.getCurrentPageId());
    expect(logged).toEqual(["clear-start 5", "clear-end 2"]);
    editor.undo();
    expect(editor.getCurrentPageShapeIds().size).toBe(5);
  });

  it.each([
    ["current", undefined, "page"],
    ["all", undefined, "document"],
    ["all", "text", "page_non_text"],
    ["current", "image", "page_non_image"],
  ] as const)("during a slide show, scope %s keeping %s is the show's %s", (scope, keep, expected) => {
    expect(slideShowScope(scope, keep)).toBe(expected);
  });

  it("during a slide show hands the page to the show and deletes nothing; its refusal is the error", async () => {
    const bridge = installMockBridge({ answers: { powerpoint_reset_annotations: { error: "the presentation bridge is not available yet" } } }, {});
    useTransport(mockTransport(bridge as never));
    geo(0);
    const page = { sessionId: "s1", slideId: 3, pageEpoch: 7 };
    await expect(clearPage(editor, { scope: "all", keep: "image", slideShow: page })).rejects.toBe("the presentation bridge is not available yet");
    expect(bridge.calls).toEqual([{ cmd: "powerpoint_reset_annotations", payload: { ...page, scope: "page_non_image" } }]);
    expect(editor.getCurrentPageShapeIds().size).toBe(1);
  });
});

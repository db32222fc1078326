import { afterEach, describe, expect, it, vi } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { buildBookmark, changeType, chooseFunction, pickedPath, saveFailedText, withFileIcon, type Draft } from "./draft";
import { defaultConfig, type Bookmark, type BookmarkSchemeConfig } from "./records";
import { addScheme, deleteScheme, moveBookmark, putBookmark, removeBookmark } from "./schemes";

afterEach(resetIpcForTests);

// Translation stand-in: the key itself, so the tests see which text was chosen.
const t = (key: string) => (key === "settings.floatingBall.title" ? "Floating Ball" : key === "toolbar.tools.arrow" ? "Arrow" : key);
const P = "settings.floatingBall.bookmark.";
const draft = (d: Partial<Draft>): Draft => ({ type: "website", value: "", title: "", iconStyle: "auto", ...d });

describe("the bookmark dialog's save", () => {
  it.each([
    ["a bare host with a full-width comma", draft({ value: "example.com，", title: "Ex" }), { value: "https://example.com", title: "Ex" }],
    ["a 20-character title", draft({ value: "ftp://a.org", title: "abcdefghijklmnopqrst" }), { value: "ftp://a.org", title: "abcdefghijklmnop" }],
    ["a local path, trimmed", draft({ type: "local", value: "  C:\\a.exe ", title: "A", iconStyle: "music" }), { value: "C:\\a.exe", iconStyle: "music" }],
    ["a function without a title takes its label", draft({ type: "function", value: "brush:arrow", iconStyle: "book" }), { value: "brush:arrow", title: "Arrow", iconStyle: "auto" }],
    ["an unknown function stands for the default one", draft({ type: "function", value: "brush:rocket", title: "" }), { value: "settings:floatingball", title: "Floating Ball" }],
    ["an existing bookmark keeps its id", draft({ id: "bookmark_1_a", value: "a.org", title: "A" }), { id: "bookmark_1_a" }],
  ])("%s", (_name, d, expected) => {
    const built = buildBookmark(d, t, 42);
    expect("bookmark" in built && built.bookmark).toMatchObject(expected);
  });

  it("a new bookmark gets a fresh id of the stored form", () => {
    const built = buildBookmark(draft({ value: "a.org", title: "A" }), t, 1700000000000);
    expect("bookmark" in built && built.bookmark.id).toMatch(/^bookmark_1700000000000_[0-9a-z]{1,6}$/);
  });

  it.each([
    ["website", draft({ value: " ，", title: " " }), { value: P + "urlError", title: P + "titleError" }],
    ["local", draft({ type: "local", value: "", title: "x" }), { value: P + "localError" }],
  ])("an empty %s value and title show their errors at once", (_name, d, errors) => {
    expect(buildBookmark(d, t)).toEqual({ errors });
  });

  it("the save-failure text is Chinese only in a Chinese interface", () => {
    expect(saveFailedText("zh")).toBe("保存失败，请重试");
    expect(saveFailedText("ja")).toBe("Could not save. Please try again.");
  });
});

describe("the bookmark dialog's fields", () => {
  it("a new type clears value and title; function starts as the settings function", () => {
    expect(changeType(draft({ value: "a.org", title: "A", iconStyle: "tag" }), "local", t)).toEqual(draft({ type: "local", iconStyle: "tag" }));
    expect(changeType(draft({ value: "a.org", iconStyle: "tag" }), "function", t)).toEqual(draft({ type: "function", value: "settings:floatingball", title: "Floating Ball" }));
  });

  it.each([
    ["the previous function's label is replaced", "Floating Ball", "Arrow"],
    ["an empty title is replaced", "", "Arrow"],
    ["the user's own title stays", "Mine", "Mine"],
  ])("%s", (_name, title, expected) => {
    expect(chooseFunction(draft({ type: "function", value: "settings:floatingball", title }), "brush:arrow", t).title).toBe(expected);
  });

  it("a picked file fills an empty title with its name and keeps a typed one", () => {
    expect(pickedPath(draft({ type: "local" }), "C:\\Tools\\run.exe")).toMatchObject({ value: "C:\\Tools\\run.exe", title: "run.exe" });
    expect(pickedPath(draft({ type: "local", title: "Mine" }), "C:\\run.exe").title).toBe("Mine");
  });

  it.each([
    ["a data URL is stored", { value: "data:image/png;base64,AA==" }, "data:image/png;base64,AA=="],
    ["no icon leaves the field out", { value: null }, undefined],
    ["a failed read leaves it out", { error: "boom" }, undefined],
  ])("local icon at save time: %s", async (_name, answer, icon) => {
    const bridge = installMockBridge({ answers: { get_local_file_icon: answer as MockAnswer } }, {});
    useTransport(mockTransport(bridge as never));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const saved = await withFileIcon({ id: "b", type: "local", value: "C:\\a.txt", title: "a", iconStyle: "auto", icon: "old" });
    expect(saved.icon).toBe(icon);
    expect("icon" in saved).toBe(icon !== undefined);
    expect(bridge.calls[0]!.payload).toEqual({ path: "C:\\a.txt" });
  });
});

describe("scheme edits", () => {
  const bm = (id: string): Bookmark => ({ id, type: "website", value: "https://a.org", title: id, iconStyle: "auto" });
  const three: BookmarkSchemeConfig = {
    activeSchemeId: "b",
    schemes: [
      { id: "a", name: "A", bookmarks: [bm("1"), bm("2"), bm("3")] },
      { id: "b", name: "B", bookmarks: [] },
      { id: "c", name: "C", bookmarks: [] },
    ],
  };

  it("a new scheme is appended and becomes the active one; a sixth is refused", () => {
    const added = addScheme(three, "D", "scheme_d");
    expect(added !== "limit" && added.cfg.activeSchemeId).toBe("scheme_d");
    expect(added !== "limit" && added.cfg.schemes.map((s) => s.id)).toEqual(["a", "b", "c", "scheme_d"]);
    const five = { ...three, schemes: [...three.schemes, { id: "d", name: "D", bookmarks: [] }, { id: "e", name: "E", bookmarks: [] }] };
    expect(addScheme(five, "F")).toBe("limit");
  });

  it.each([
    ["the active one: the first remaining becomes active", "b", "c", { active: "a", selected: "c" }],
    ["the selected one: the first remaining is selected", "c", "c", { active: "b", selected: "a" }],
    ["the first: the next first takes over", "a", "a", { active: "b", selected: "b" }],
  ])("deleting %s", (_name, id, selected, expected) => {
    const result = deleteScheme(three, id, selected);
    expect(result !== "keepOne" && { active: result.cfg.activeSchemeId, selected: result.selectedId }).toEqual(expected);
    expect(result !== "keepOne" && result.cfg.schemes.some((s) => s.id === id)).toBe(false);
  });

  it("the last scheme is kept", () => {
    expect(deleteScheme(defaultConfig(), "scheme_default", "scheme_default")).toBe("keepOne");
  });

  it.each([
    ["forwards", "1", "3", ["2", "3", "1"]],
    ["backwards", "3", "1", ["3", "1", "2"]],
  ])("a dragged bookmark moves %s to the entered card's place", (_name, from, to, order) => {
    expect(moveBookmark(three, "a", from, to)!.schemes[0]!.bookmarks.map((b) => b.id)).toEqual(order);
  });

  it("entering the dragged card itself or an unknown one moves nothing", () => {
    expect(moveBookmark(three, "a", "1", "1")).toBeNull();
    expect(moveBookmark(three, "a", "1", "9")).toBeNull();
  });

  it("a saved bookmark replaces its old record in place or is appended; delete removes it", () => {
    const edited = putBookmark(three, "a", { ...bm("2"), title: "two" });
    expect(edited.schemes[0]!.bookmarks.map((b) => b.title)).toEqual(["1", "two", "3"]);
    expect(putBookmark(three, "a", bm("4")).schemes[0]!.bookmarks.map((b) => b.id)).toEqual(["1", "2", "3", "4"]);
    expect(removeBookmark(three, "a", "2").schemes[0]!.bookmarks.map((b) => b.id)).toEqual(["1", "3"]);
  });
});

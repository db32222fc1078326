import { afterEach, describe, expect, it } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import {
  configFrom,
  cutText,
  defaultConfig,
  fallbackText,
  newBookmarkId,
  newSchemeId,
  nextSchemeName,
  normalise,
  normaliseAddress,
  readConfig,
  validate,
  writeConfig,
  type Bookmark,
} from "./records";

afterEach(resetIpcForTests);

const bm = (id: string, extra: Partial<Bookmark> = {}): Bookmark => ({ id, type: "website", value: "https://example.org/", title: id, iconStyle: "auto", ...extra });
const ids = (list: { id: string }[]) => list.map((b) => b.id);

describe("validate", () => {
  it.each([
    ["a website", bm("a"), true],
    ["a local file with its icon", bm("a", { type: "local", value: "C:\\a.txt", icon: "data:image/png;base64,AA==" }), true],
    ["a built-in icon style", bm("a", { iconStyle: "music" }), true],
    ["an unknown type", { ...bm("a"), type: "folder" }, false],
    ["an unknown icon style", { ...bm("a"), iconStyle: "rocket" }, false],
    ["a missing title", { id: "a", type: "website", value: "x", iconStyle: "auto" }, false],
    ["a numeric id", { ...bm("a"), id: 7 }, false],
    ["an icon that is not text", { ...bm("a"), icon: 5 }, false],
    ["not a record", "bookmark", false],
  ])("%s is kept: %s", (_name, value, kept) => {
    expect(validate(value) !== null).toBe(kept);
  });

  it("keeps exactly the bookmark's fields", () => {
    expect(validate({ ...bm("a"), extra: 1, icon: undefined })).toEqual(bm("a"));
  });
});

describe("reading the configuration", () => {
  const scheme = (id: string, bookmarks: unknown[]) => ({ id, name: id, bookmarks });
  it.each([
    ["only the legacy list: the default scheme with it", undefined, [bm("1"), bm("2"), { id: 3 }], defaultConfig([bm("1"), bm("2")])],
    ["all schemes empty and a legacy list: the default holding the legacy list", { activeSchemeId: "a", schemes: [scheme("a", [])] }, [bm("1")], defaultConfig([bm("1")])],
    [
      "an unknown active id: the first scheme's id",
      { activeSchemeId: "zz", schemes: [scheme("a", [bm("1")]), scheme("b", [])] },
      undefined,
      { activeSchemeId: "a", schemes: [scheme("a", [bm("1")]), scheme("b", [])] },
    ],
    [
      "schemes with bookmarks win over a legacy list",
      { activeSchemeId: "b", schemes: [scheme("a", []), scheme("b", [bm("1")])] },
      [bm("9")],
      { activeSchemeId: "b", schemes: [scheme("a", []), scheme("b", [bm("1")])] },
    ],
    ["a bare list: the default scheme holding it", [bm("1"), "x"], undefined, defaultConfig([bm("1")])],
    ["text: the default", "broken", undefined, defaultConfig()],
    [
      "invalid schemes dropped",
      { activeSchemeId: "a", schemes: [{ id: "x" }, scheme("a", [bm("1")]), null] },
      undefined,
      { activeSchemeId: "a", schemes: [scheme("a", [bm("1")])] },
    ],
    ["no valid scheme and a top-level list: the default with that list", { schemes: [], bookmarks: [bm("5")] }, undefined, defaultConfig([bm("5")])],
    ["nothing stored: the default", undefined, undefined, defaultConfig()],
  ])("%s", (_name, stored, legacy, expected) => {
    expect(configFrom(stored, legacy)).toEqual(expected);
  });

  it("reads from the file after reloading it and never writes the legacy key", async () => {
    const bridge = installMockBridge({ stores: { "toolbar.json": { bookmarks: [bm("1")] } } }, {});
    useTransport(mockTransport(bridge as never));
    const cfg = await readConfig();
    expect(cfg.schemes[0]!.name).toBe("方案1");
    expect(ids(cfg.schemes[0]!.bookmarks)).toEqual(["1"]);
    expect(bridge.calls.map((c) => c.cmd)).toContain("plugin:store|reload");
    await writeConfig({ activeSchemeId: "nope", schemes: [{ id: "s", name: "S", bookmarks: [bm("2")] }] });
    const file = bridge.stores["toolbar.json"]!;
    expect(file.bookmarkSchemeConfig).toEqual({ activeSchemeId: "s", schemes: [{ id: "s", name: "S", bookmarks: [bm("2")] }] });
    expect(file.bookmarks).toEqual([bm("1")]);
    expect(bridge.calls.at(-1)!.cmd).toBe("plugin:store|save");
  });

  it("a failing save rejects", async () => {
    const answers: Record<string, MockAnswer> = { "plugin:store|save": { error: "disk full" } };
    const bridge = installMockBridge({ stores: { "toolbar.json": {} }, answers }, {});
    useTransport(mockTransport(bridge as never));
    await expect(writeConfig(defaultConfig())).rejects.toBe("disk full");
  });
});

describe("texts and ids", () => {
  it.each([
    ["example.com，", "https://example.com"],
    ["  example.com。；!? ", "https://example.com"],
    ["ftp://files.example.org", "ftp://files.example.org"],
    ["HTTP://Example.org", "HTTP://Example.org"],
    ["mailto:someone", "https://mailto:someone"],
    ["，", ""],
    ["   ", ""],
  ])("address %j is saved as %j", (input, saved) => {
    expect(normaliseAddress(input)).toBe(saved);
  });

  it.each([
    ["function", { type: "function", value: "brush:draw", title: "" }, "Pencil", "PE"],
    ["unknown function", { type: "function", value: "x", title: "" }, undefined, "FN"],
    ["local with extension", { type: "local", value: "C:\\Docs\\report.pdf", title: "Report" }, undefined, "PD"],
    ["local without extension", { type: "local", value: "C:\\Tools\\runme", title: "Run" }, undefined, "APP"],
    ["local without a path: the title's extension", { type: "local", value: "", title: "notes.txt" }, undefined, "TX"],
    ["website", { type: "website", value: "https://www.github.com/x", title: "Code" }, undefined, "G"],
    ["website that does not parse", { type: "website", value: "not a url", title: "docs" }, undefined, "D"],
    ["website that does not parse, no title", { type: "website", value: "::", title: "" }, undefined, "W"],
  ] as const)("fallback text of a %s", (_name, b, label, text) => {
    expect(fallbackText(b, label)).toBe(text);
  });

  it("cuts a 20-character title to its first 16", () => {
    expect(cutText("  abcdefghijklmnopqrst ")).toBe("abcdefghijklmnop");
    expect(cutText("书签书签书签书签书签书签书签书签书签")).toHaveLength(16);
  });

  it.each([
    [[], true, "方案1"],
    [["方案1", "方案3"], true, "方案2"],
    [["scheme 1", "SCHEME 2", "方案3"], false, "Scheme 3"],
    [["Scheme one"], false, "Scheme 1"],
  ])("next default name after %j (Chinese %s) is %s", (names, chinese, next) => {
    expect(nextSchemeName(names, chinese)).toBe(next);
  });

  it("makes ids of the stored form", () => {
    expect(newBookmarkId(1700000000000)).toMatch(/^bookmark_1700000000000_[0-9a-z]{1,6}$/);
    expect(newSchemeId(5)).toMatch(/^scheme_5_[0-9a-z]{1,6}$/);
  });

  it("normalises what it writes", () => {
    expect(normalise({ activeSchemeId: 1, schemes: [{ id: "a", name: "A", bookmarks: [bm("1"), { bad: true }] }] })).toEqual({
      activeSchemeId: "a",
      schemes: [{ id: "a", name: "A", bookmarks: [bm("1")] }],
    });
  });
});

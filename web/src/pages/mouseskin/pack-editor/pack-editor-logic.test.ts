import { describe, expect, it } from "vitest";
import type { NativeCursorDraft } from "../../../shell/commands.gen";
import type { NativePack } from "../../../shell/skin-store";
import {
  afterImport,
  assign,
  fileOptions,
  initialModel,
  nameAfterZipImport,
  nameFromZip,
  nudge,
  pixelOf,
  pointInBox,
  previewSide,
  ROLE_GROUPS,
  saveBlocker,
  tileSource,
  type Candidate,
  type EditorModel,
} from "./pack-editor-logic";

const candidate = (id: string, name: string): Candidate => ({ id, name, preview: "data:image/png;base64,", hotspots: {} });
const draftOf = (candidates: Candidate[], matches: NativeCursorDraft["matches"] = {}, draftId = "d1"): NativeCursorDraft => ({
  draftId,
  hasInf: false,
  candidates,
  matches,
  skipped: [],
  infName: null,
});

describe("the pack name a ZIP suggests", () => {
  it.each([
    ["Ocean - 全套皮肤.zip", "Ocean"],
    ["Ocean-全套皮肤.ZIP", "Ocean"],
    ["  Forest  .Zip", "Forest"],
    ["Night sky.zip", "Night sky"],
    // Only a final suffix goes.
    ["全套皮肤 - Ocean.zip", "全套皮肤 - Ocean"],
    ["archive.zip.zip", "archive.zip"],
  ])("%s gives %s", (file, name) => expect(nameFromZip(file)).toBe(name));

  it("cuts to 64 characters, counting a character outside the basic plane as one", () => {
    expect(nameFromZip(`${"a".repeat(70)}.zip`)).toBe("a".repeat(64));
    const wide = nameFromZip(`${"😀".repeat(65)}.zip`);
    expect(Array.from(wide)).toHaveLength(64);
    expect(wide).toBe("😀".repeat(64));
  });

  it("fills only an empty or blank name field; a typed name is never overwritten", () => {
    expect(nameAfterZipImport("", "Ocean - 全套皮肤.zip")).toBe("Ocean");
    expect(nameAfterZipImport("   ", "Ocean.zip")).toBe("Ocean");
    expect(nameAfterZipImport("Mine ", "Ocean.zip")).toBe("Mine ");
  });
});

describe("a role's file list", () => {
  it("lists candidates whose file names clash ignoring case by their whole names, others by file name", () => {
    const list = [candidate("c1", "a/arrow.cur"), candidate("c2", "b/Arrow.cur"), candidate("c3", "pack\\hand.ani")];
    expect(fileOptions(list, undefined)).toEqual([
      { value: "", label: null },
      { value: "c1", label: "a/arrow.cur" },
      { value: "c2", label: "b/Arrow.cur" },
      { value: "c3", label: "hand.ani" },
    ]);
    expect(fileOptions([candidate("c1", "a/arrow.cur")], undefined)[1]).toEqual({ value: "c1", label: "arrow.cur" });
  });

  it("adds an assigned file from outside the current import, by its whole name, after the default", () => {
    const list = [candidate("c1", "x/arrow.cur")];
    const single = candidate("s1", "C/picked/my arrow.cur");
    expect(fileOptions(list, single).map((o) => o.value)).toEqual(["", "s1", "c1"]);
    expect(fileOptions(list, single)[1]!.label).toBe("C/picked/my arrow.cur");
    // One of the import's own is not listed twice.
    expect(fileOptions(list, list[0]).map((o) => o.value)).toEqual(["", "c1"]);
  });
});

describe("a tile's source", () => {
  const draft = draftOf([candidate("c1", "arrow.cur"), candidate("c2", "hand.cur")], {
    Arrow: { id: "c1", source: "inf" },
    Hand: { id: "c2", source: "name" },
  });
  it.each([
    ["Arrow", "c1", "inf"],
    ["Hand", "c2", "name"],
    // Another file than the match, or a role the import did not match.
    ["Arrow", "c2", "manual"],
    ["Wait", "c1", "manual"],
  ])("%s holding %s is %s", (role, id, source) => expect(tileSource(draft, role, id)).toBe(source));

  it("follows a change: the matched role turns manual once another file is chosen for it", () => {
    let model = afterImport(initialModel(null, null), draft, { zip: "p.zip" });
    expect(tileSource(model.current!.draft, "Arrow", model.assignments.Arrow)).toBe("inf");
    model = assign(model, "Arrow", "c2");
    expect(tileSource(model.current!.draft, "Arrow", model.assignments.Arrow)).toBe("manual");
  });
});

describe("the editor's model", () => {
  const firstZip = draftOf([candidate("c1", "arrow.cur"), candidate("c2", "hand.cur")], {
    Arrow: { id: "c1", source: "inf" },
    Hand: { id: "c2", source: "inf" },
  });

  it("a second ZIP replaces every assignment with its own matches and drops the custom hot spots", () => {
    let model = afterImport(initialModel(null, null), firstZip, { zip: "One.zip" });
    model = { ...model, hotspots: { Arrow: { x: 0.5, y: 0.5 }, Hand: { x: 0.2, y: 0.2 } } };
    const second = draftOf([candidate("c3", "wait.ani")], { Wait: { id: "c3", source: "name" } });
    model = afterImport(model, second, { zip: "Two.zip" });
    expect(model.assignments).toEqual({ Wait: "c3" });
    expect(model.hotspots).toEqual({});
    expect(model.current?.name).toBe("Two.zip");
    // The name the first import filled in stays.
    expect(model.name).toBe("One");
    // Earlier candidates stay known.
    expect(Object.keys(model.candidates).sort()).toEqual(["c1", "c2", "c3"]);
  });

  it("a file for one role changes only that role and drops only its hot spot", () => {
    let model = afterImport(initialModel(null, null), firstZip, { zip: "One.zip" });
    model = { ...model, hotspots: { Arrow: { x: 0.5, y: 0.5 }, Hand: { x: 0.2, y: 0.2 } } };
    model = afterImport(model, draftOf([candidate("s1", "mine.png")]), { role: "Arrow" });
    expect(model.assignments).toEqual({ Arrow: "s1", Hand: "c2" });
    expect(model.hotspots).toEqual({ Hand: { x: 0.2, y: 0.2 } });
    // The current import is still the ZIP.
    expect(model.current?.name).toBe("One.zip");
  });

  it("choosing the same file again keeps the hot spot; removing the file drops it", () => {
    let model: EditorModel = {
      ...afterImport(initialModel(null, null), firstZip, { zip: "One.zip" }),
      hotspots: { Arrow: { x: 0.5, y: 0.5 } },
    };
    expect(assign(model, "Arrow", "c1").hotspots).toEqual({ Arrow: { x: 0.5, y: 0.5 } });
    model = assign(model, "Arrow", "");
    expect(model.assignments).toEqual({ Hand: "c2" });
    expect(model.hotspots).toEqual({});
  });

  it("in edit mode starts from the saved roles and keeps only hot spots of assigned roles", () => {
    const contents = draftOf([candidate("saved-Arrow", "Arrow.cur")], { Arrow: { id: "saved-Arrow", source: "saved" } }, "");
    const pack = {
      id: "p1",
      name: "Ocean",
      thumbnail: "",
      builtin: false,
      skin: {
        encrypted: false,
        normal: "a",
        left: "",
        right: "",
        offset_x: 0,
        offset_y: 0,
        size: 256,
        native_pack: { Arrow: "a" },
        native_hotspots: { Arrow: [0.25, 0.75], Hand: { x: 0.1, y: 0.1 } },
      },
    } as NativePack;
    const model = initialModel(pack, { ...contents, draftId: null });
    expect(model).toMatchObject({ name: "Ocean", draftId: null, assignments: { Arrow: "saved-Arrow" } });
    expect(model.hotspots).toEqual({ Arrow: { x: 0.25, y: 0.75 } });
    expect(saveBlocker(model, true)).toBeNull();
  });

  it.each([
    ["", { Arrow: "c1" }, "d1", false, "enterSkinName"],
    ["  ", {}, null, false, "enterSkinName"],
    ["Ocean", {}, "d1", false, "normalRequired"],
    ["Ocean", { Hand: "c2" }, "d1", true, "normalRequired"],
    // Create mode needs a draft to save from.
    ["Ocean", { Arrow: "c1" }, null, false, "normalRequired"],
    ["Ocean", { Arrow: "c1" }, "d1", false, null],
  ])("saving with name %j, roles %j, draft %j, editing %j is held back by %j", (name, assignments, draftId, editing, blocker) => {
    const model: EditorModel = { name, assignments, draftId, hotspots: {}, candidates: {}, current: null };
    expect(saveBlocker(model, editing)).toBe(blocker);
  });

  it("has the 17 roles once each", () => {
    const roles = ROLE_GROUPS.flatMap((g) => g.roles);
    expect(roles).toHaveLength(17);
    expect(new Set(roles).size).toBe(17);
  });
});

describe("the hot-spot dialog's arithmetic", () => {
  const image = { width: 32, height: 32 };

  it("moves one image pixel, 1/32 of a 32 × 32 image, per arrow key and ignores other keys", () => {
    const start = { x: 0.5, y: 0.5 };
    expect(nudge(start, "ArrowRight", image)).toEqual({ x: 0.5 + 1 / 32, y: 0.5 });
    expect(nudge(start, "ArrowLeft", image)).toEqual({ x: 0.5 - 1 / 32, y: 0.5 });
    expect(nudge(start, "ArrowDown", image)).toEqual({ x: 0.5, y: 0.5 + 1 / 32 });
    expect(nudge(start, "ArrowUp", image)).toEqual({ x: 0.5, y: 0.5 - 1 / 32 });
    expect(nudge(start, "Enter", image)).toBeNull();
    expect(pixelOf(nudge(start, "ArrowRight", image)!, image)).toEqual({ x: 17, y: 16 });
  });

  it("never goes past the image: the point stays in 0..1 and the pixel at most (31, 31)", () => {
    let p = { x: 0.9, y: 0.9 };
    for (let i = 0; i < 40; i++) p = nudge(nudge(p, "ArrowRight", image)!, "ArrowDown", image)!;
    expect(p).toEqual({ x: 1, y: 1 });
    expect(pixelOf(p, image)).toEqual({ x: 31, y: 31 });
    for (let i = 0; i < 80; i++) p = nudge(nudge(p, "ArrowLeft", image)!, "ArrowUp", image)!;
    expect(pixelOf(p, image)).toEqual({ x: 0, y: 0 });
  });

  it("takes the pointer relative to the image's box, clamped to it", () => {
    const box = { left: 100, top: 50, width: 320, height: 160 };
    expect(pointInBox(260, 90, box)).toEqual({ x: 0.5, y: 0.25 });
    expect(pointInBox(0, 500, box)).toEqual({ x: 0, y: 1 });
  });

  it.each([
    [400, 1000, 320],
    [250, 1000, 250],
    [400, 500, 250],
  ])("a preview with %i px of room in a %i px high window is %i px wide", (room, height, side) =>
    expect(previewSide(room, height)).toBe(side),
  );
});

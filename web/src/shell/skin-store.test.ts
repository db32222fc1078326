// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { md5Hex } from "./md5";
import { afterEach, describe, expect, it } from "vitest";
import { BUILTIN_SKINS } from "./builtin-skins";
import { resetIpcForTests, useTransport } from "./ipc";
import { installMockBridge, type MockAnswer, type MockBridge } from "./mock-bridge";
import {
  applySkinDefinition,
  clearSkin,
  deleteNativePack,
  deleteUserSkin,
  pixelsToSlider,
  readUserSkin,
  saveUserSkin,
  setSkinOpacity,
  setSkinSize,
  sliderToPixels,
  switchCursorMode,
  type NativePack,
  type UserSkinRecord,
} from "./skin-store";
import { mockTransport } from "./transports";

const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

/** The native side with a tiny file system: resolve_directory maps folders to "/res" and "/local". */
function connect(cursorJson: Record<string, unknown>, answers: Record<string, MockAnswer> = {}, files: Record<string, string> = {}) {
  const fsAnswers: Record<string, MockAnswer> = {
    "plugin:path|resolve_directory": (p) => `${p.directory === "resource" ? "/res" : "/local"}/${String(p.path)}`,
    "plugin:fs|read_file": (p) => {
      const body = files[String(p.path)];
      if (body === undefined) throw `no file ${String(p.path)}`;
      return btoa(body);
    },
    "plugin:fs|read_text_file": (p) => {
      const body = files[String(p.path)];
      if (body === undefined) throw `no file ${String(p.path)}`;
      return body;
    },
    "plugin:fs|exists": (p) => Object.keys(files).some((f) => f === p.path || f.startsWith(`${String(p.path)}/`)),
    "plugin:fs|mkdir": () => null,
    "plugin:fs|copy_file": (p) => {
      files[String(p.toPath)] = files[String(p.fromPath)]!;
      return null;
    },
    "plugin:fs|write_text_file": (p) => {
      files[String(p.path)] = String(p.data);
      return null;
    },
    "plugin:fs|remove": (p) => {
      for (const f of Object.keys(files)) if (f.startsWith(`${String(p.path)}/`)) delete files[f];
      return null;
    },
  };
  const bridge = installMockBridge(
    {
      stores: { "cursor.json": cursorJson },
      answers: { set_skin: { value: null }, ...fsAnswers, ...answers },
    },
    {},
  );
  useTransport(mockTransport(bridge as never));
  return { bridge, files };
}

const sent = (bridge: MockBridge, cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.payload);
const overlaySkin = {
  encrypted: false,
  normal: "/local/skins/u/a.png",
  left: "",
  right: "",
  offset_x: 1,
  offset_y: 2,
  size: 256,
};
const packSkin = {
  ...overlaySkin,
  encrypted: false,
  normal: "/packs/p1/arrow.cur",
  native_pack: { Arrow: "/packs/p1/arrow.cur" },
};

afterEach(() => resetIpcForTests());

describe("size slider mapping", () => {
  it.each([
    [0, 24],
    [30, 167],
    [60, 310],
    [100, 500],
  ])("position %i sends %i px and maps back", async (position, pixels) => {
    const { bridge } = connect({}, { set_skin_size: { value: null } });
    await setSkinSize(position);
    expect(sent(bridge, "set_skin_size")).toEqual([{ size: pixels }]);
    expect(bridge.stores["cursor.json"]!.size).toBe(pixels);
    expect(pixelsToSlider(pixels)).toBe(position);
    expect(sliderToPixels(position)).toBe(pixels);
  });

  it("passes the wait-for-native flag through", async () => {
    const { bridge } = connect({}, { set_skin_size: { value: null } });
    await setSkinSize(30, true);
    expect(sent(bridge, "set_skin_size")).toEqual([{ size: 167, waitForNative: true }]);
  });
});

describe("setters", () => {
  it("a rejected set_skin_opacity leaves the stored opacity and rejects", async () => {
    const { bridge } = connect({ opacity: 0.7 }, { set_skin_opacity: { error: "pipe closed" } });
    await expect(setSkinOpacity(40)).rejects.toBe("pipe closed");
    expect(bridge.stores["cursor.json"]!.opacity).toBe(0.7);
  });

  it("an accepted opacity is sent and stored as a fraction", async () => {
    const { bridge } = connect({ opacity: 0.7 }, { set_skin_opacity: { value: null } });
    await setSkinOpacity(40);
    expect(sent(bridge, "set_skin_opacity")).toEqual([{ opacity: 0.4 }]);
    expect(bridge.stores["cursor.json"]!.opacity).toBe(0.4);
  });
});

describe("applying and clearing", () => {
  it("paths beginning with / are taken from the resource folder's resources, others stay", async () => {
    const { bridge } = connect({});
    const shou = BUILTIN_SKINS.find((s) => s.id === "shou")!;
    await applySkinDefinition({ ...shou, right: "C:/mine/r.png" }, true);
    const data = {
      encrypted: true,
      normal: "/res/resources/skins/shou.webp",
      left: "/res/resources/skins/shou_left.webp",
      right: "C:/mine/r.png",
      size: 2000,
      offset_x: 248,
      offset_y: 208,
    };
    expect(sent(bridge, "set_skin")).toEqual([{ data }]);
    expect(bridge.stores["cursor.json"]!.skin).toEqual(data);
  });

  it.each([
    ["without flags keeps the remembered selections", false, { id: "p1", skin: packSkin, size: 200 }],
    ["with all modes forgets their skins but keeps their sizes", true, { id: null, skin: null, size: 200 }],
  ])("clearing %s", async (_name, allModes, expected) => {
    const { bridge } = connect({
      skin: overlaySkin,
      native_selection: { id: "p1", skin: packSkin, size: 200 },
    });
    await clearSkin(allModes);
    expect(sent(bridge, "set_skin")).toEqual([{}]);
    const stored = bridge.stores["cursor.json"]!;
    expect("skin" in stored).toBe(false);
    expect(stored.native_selection).toEqual(expected);
    expect("overlay_selection" in stored).toBe(false);
  });
});

describe("switching the cursor mode", () => {
  const echo = (p: Record<string, unknown>) => p.data ?? null;

  it("carries a user overlay skin into the native mode when that mode remembers nothing", async () => {
    const { bridge } = connect({ skin: overlaySkin, size: 310 }, { set_native_cursor_mode: echo });
    expect(await switchCursorMode(true, ID)).toEqual({ id: ID, size: 60 });
    expect(sent(bridge, "set_native_cursor_mode")).toEqual([{ enabled: true, data: overlaySkin, size: 310 }]);
    expect(bridge.stores["cursor.json"]!.overlay_selection).toEqual({
      id: ID,
      skin: overlaySkin,
      size: 310,
    });
    expect(bridge.stores["cursor.json"]!.native_cursor_mode).toBe(true);
  });

  it("does not carry a cursor pack over", async () => {
    const { bridge } = connect({ skin: packSkin, size: 167 }, { set_native_cursor_mode: echo });
    expect(await switchCursorMode(false, "p1")).toEqual({ id: null, size: 30 });
    expect(sent(bridge, "set_native_cursor_mode")).toEqual([{ enabled: false, data: null, size: 167 }]);
    expect("skin" in bridge.stores["cursor.json"]!).toBe(false);
  });

  it("back and forth restores each mode's own last selection", async () => {
    const { bridge } = connect(
      {
        skin: overlaySkin,
        size: 167,
        native_selection: { id: "p1", skin: packSkin, size: 310 },
      },
      { set_native_cursor_mode: echo },
    );
    expect(await switchCursorMode(true, ID)).toEqual({ id: "p1", size: 60 });
    expect(bridge.stores["cursor.json"]!.skin).toEqual(packSkin);
    expect(await switchCursorMode(false, "p1")).toEqual({ id: ID, size: 30 });
    expect(bridge.stores["cursor.json"]!.skin).toEqual(overlaySkin);
    expect(bridge.stores["cursor.json"]!.native_selection).toEqual({
      id: "p1",
      skin: packSkin,
      size: 310,
    });
    expect(sent(bridge, "set_native_cursor_mode").map((p) => p.data)).toEqual([packSkin, overlaySkin]);
  });
});

describe("user skins", () => {
  const record = (normal: string, left = ""): UserSkinRecord => ({
    encrypted: false,
    name: "Mine",
    size: 256,
    normal,
    thumbnail: normal,
    left,
    right: "",
    offset: { x: 25, y: 25 },
  });
  const digest = (text: string) => md5Hex(text);

  it("saving twice copies each image once, and the normal image and thumbnail share one copy", async () => {
    const { bridge, files } = connect({}, {}, { "C:/pick/a.png": "AAAA", "C:/pick/b.png": "BBBB" });
    const first = await saveUserSkin(ID, record("C:/pick/a.png", "C:/pick/b.png"));
    const second = await saveUserSkin(ID, record("C:/pick/a.png", "C:/pick/b.png"));
    const copyA = `/local/skins/${ID}/${digest("AAAA")}.png`;
    expect(first.normal).toBe(copyA);
    expect(first.thumbnail).toBe(copyA);
    expect(first.left).toBe(`/local/skins/${ID}/${digest("BBBB")}.png`);
    expect(first.right).toBe("");
    expect(second).toEqual(first);
    expect(sent(bridge, "plugin:fs|copy_file").map((p) => p.toPath)).toEqual([copyA, first.left]);
    expect(JSON.parse(files[`/local/skins/${ID}/skin.json`]!)).toEqual(first);
    expect(await readUserSkin(ID)).toEqual(first);
  });

  it.each(["../../evil", "C:/Windows", "", "0f8fad5b-d9cb-469f-a165-70867728950e/.."])("refuses the id %j before touching any path", async (bad) => {
    const { bridge } = connect({}, {}, {});
    await expect(readUserSkin(bad)).rejects.toThrow(/not a user skin id/);
    await expect(deleteUserSkin(bad)).rejects.toThrow(/not a user skin id/);
    await expect(saveUserSkin(bad, record("C:/pick/a.png"))).rejects.toThrow(/not a user skin id/);
    expect(bridge.calls.filter((c) => c.cmd.startsWith("plugin:fs|") || c.cmd.startsWith("plugin:path|"))).toEqual([]);
  });

  it("reading a missing or broken record rejects", async () => {
    connect({}, {}, { [`/local/skins/${ID}/skin.json`]: "{not json" });
    await expect(readUserSkin(ID)).rejects.toThrow();
    await expect(readUserSkin("1f8fad5b-d9cb-469f-a165-70867728950e")).rejects.toBeDefined();
  });
});

describe("deleting a cursor pack", () => {
  const pack: NativePack = {
    id: "p1",
    name: "Ocean",
    thumbnail: "",
    skin: packSkin,
    builtin: false,
  };
  it.each([
    ["by id", { id: "p1", skin: null, size: 100 }, { id: null, skin: null, size: 100 }],
    ["by its normal image", { id: "other", skin: packSkin, size: 100 }, { id: null, skin: null, size: 100 }],
    ["and leaves other selections", { id: "p2", skin: overlaySkin, size: 100 }, { id: "p2", skin: overlaySkin, size: 100 }],
  ])("clears a selection naming it %s", async (_name, selection, expected) => {
    const { bridge } = connect({ native_selection: selection, overlay_selection: selection }, { delete_native_cursor_pack: { value: null } });
    await deleteNativePack(pack);
    expect(bridge.stores["cursor.json"]!.native_selection).toEqual(expected);
    expect(bridge.stores["cursor.json"]!.overlay_selection).toEqual(expected);
    expect(sent(bridge, "delete_native_cursor_pack")).toEqual([{ packId: "p1" }]);
  });
});

describe("built-in skins", () => {
  it("agree with the table the artwork step draws them from", () => {
    const table = JSON.parse(readFileSync(join(__dirname, "../../../artwork/skins.json"), "utf8")) as Array<[string, string, number, number]>;
    expect(BUILTIN_SKINS.map((s) => [s.id, s.normal.split(".").pop(), s.offset.x, s.offset.y])).toEqual(table);
    expect(BUILTIN_SKINS[1]).toMatchObject({
      normal: "/skins/shou.webp",
      left: "/skins/shou_left.webp",
      right: "/skins/shou_right.webp",
      thumbnail: "/skins/shou_thumbnail.webp",
      size: 2000,
    });
  });
});


import { afterEach, describe, expect, it } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge } from "../../shell/mock-bridge";
import { ConfigStoreAdapter } from "../../shell/store";
import { mockTransport } from "../../shell/transports";
import {
  DEFAULT_ASSIST_ORDER,
  DEFAULT_BASIC_ORDER,
  DEFAULT_BRUSH_ORDER,
  horizontalDoubleLineWidth,
  normaliseAssistOrder,
  normaliseBasicOrder,
  normaliseBrushOrder,
  readBrushAndAssistOrders,
  toolMetrics,
  writeToolOrder,
} from "./orders";

afterEach(resetIpcForTests);

describe("brush order upgrades", () => {
  it.each([
    ["version 5 with frame loses it and gets geometry after geo", ["mouse", "frame", "draw", "geo", "text"], 5, ["mouse", "draw", "geo", "geometry", "text"]],
    ["version 5 without geo gets geometry at the end", ["draw", "geometry", "text"], 5, ["draw", "text", "geometry"]],
    ["version 1 gets the missing entries, then the version-6 rule", ["text", "draw"], 1, ["text", "draw", "mouse", "select", "geo", "geometry", "arrow", "note", "line", "laser", "image", "highlight"]],
    ["version 9 keeps frame and drops duplicates and unknown entries", ["frame", "draw", "draw", "pen", 3], 9, ["frame", "draw"]],
    ["a missing version counts as 1", ["draw"], undefined, ["draw", "mouse", "select", "geo", "geometry", "arrow", "text", "note", "line", "laser", "image", "highlight"]],
  ])("%s", (_name, list, version, expected) => {
    expect(normaliseBrushOrder(list, version)).toEqual(expected);
  });

  it("a stored value that is not a list gives the default", () => {
    expect(normaliseBrushOrder({ draw: 1 }, 9)).toEqual([...DEFAULT_BRUSH_ORDER]);
  });
});

describe("assist order upgrades", () => {
  it.each([
    ["version 2 gets quickDraw then screenshotSave", ["magnifier", "spotlight"], 2, ["magnifier", "spotlight", "quickDraw", "screenshotSave"]],
    ["version 3 gets only screenshotSave", ["magnifier"], 3, ["magnifier", "screenshotSave"]],
    ["version 9 appends nothing", ["countdown"], 9, ["countdown"]],
    ["version 1 gets every missing entry in default order", ["countdown"], 1, ["countdown", "magnifier", "spotlight", "whiteboard", "quickDraw", "screenshotSave"]],
    ["not a list gives the default", "magnifier", 9, [...DEFAULT_ASSIST_ORDER]],
  ])("%s", (_name, list, version, expected) => {
    expect(normaliseAssistOrder(list, version)).toEqual(expected);
  });
});

describe("basic order", () => {
  it.each([
    ["an empty list shows no basic tools", [], []],
    ["a value that is not a list shows all six", null, [...DEFAULT_BASIC_ORDER]],
    ["unknown and repeated entries are dropped, nothing appended", ["undo", "eraser", "undo", "clear"], ["undo", "clear"]],
  ])("%s", (_name, list, expected) => {
    expect(normaliseBasicOrder(list)).toEqual(expected);
  });
});

describe("stored orders in config.json", () => {
  function adapter(config: Record<string, unknown>) {
    const bridge = installMockBridge({ stores: { "config.json": config } }, {});
    useTransport(mockTransport(bridge as never));
    return { bridge, adapter: new ConfigStoreAdapter() };
  }

  it("reads JSON text values with their versions and upgrades them", async () => {
    const { adapter: a } = adapter({
      "floatingBall.brushToolOrder": JSON.stringify(["geo", "frame"]),
      "floatingBall.brushToolOrder.schemaVersion": "5",
      "floatingBall.assistToolOrder": JSON.stringify(["spotlight"]),
      "floatingBall.assistToolOrder.schemaVersion": "2",
    });
    await expect(readBrushAndAssistOrders(a)).resolves.toEqual({ brush: ["geo", "geometry"], assist: ["spotlight", "quickDraw", "screenshotSave"] });
  });

  it("missing or unparsable orders read as the defaults", async () => {
    const { adapter: a } = adapter({ "floatingBall.assistToolOrder": "[not json" });
    await expect(readBrushAndAssistOrders(a)).resolves.toEqual({ brush: [...DEFAULT_BRUSH_ORDER], assist: [...DEFAULT_ASSIST_ORDER] });
  });

  it("writing stores the valid unique entries and schema version 9, which reads back unchanged", async () => {
    const { bridge, adapter: a } = adapter({});
    await writeToolOrder(a, "brush", ["frame", "draw", "frame", "nope"]);
    await writeToolOrder(a, "assist", ["countdown"]);
    await writeToolOrder(a, "basic", ["undo", "x"]);
    expect(bridge.stores["config.json"]).toEqual({
      "floatingBall.brushToolOrder": '["frame","draw"]',
      "floatingBall.brushToolOrder.schemaVersion": "9",
      "floatingBall.assistToolOrder": '["countdown"]',
      "floatingBall.assistToolOrder.schemaVersion": "9",
      "floatingBall.basicToolOrder": '["undo"]',
    });
    await expect(readBrushAndAssistOrders(a)).resolves.toEqual({ brush: ["frame", "draw"], assist: ["countdown"] });
  });
});

describe("tool metrics", () => {
  const defaults = { brush: [...DEFAULT_BRUSH_ORDER], assist: [...DEFAULT_ASSIST_ORDER], basic: [...DEFAULT_BASIC_ORDER] };

  it("the default orders give 504, no frame and no opacity panel", () => {
    expect(toolMetrics(defaults, false)).toEqual({ horizontalDoubleLineWidth: 504, frameVisible: false, opacityPanelVisible: false });
  });

  it.each([
    ["frame added to the brush order makes 13 brush tools (7 columns)", { ...defaults, brush: [...DEFAULT_BRUSH_ORDER, "frame"] }, 536],
    ["an empty group drops its columns and one divider", { ...defaults, basic: [] }, 398],
    ["few tools never go under 384", { brush: ["draw"], assist: [], basic: [] }, 384],
  ])("%s", (_name, orders, width) => {
    expect(horizontalDoubleLineWidth(orders)).toBe(width);
  });

  it("frame in the brush order shows the frame", () => {
    expect(toolMetrics({ ...defaults, brush: ["frame"] }, true)).toMatchObject({ frameVisible: true, opacityPanelVisible: true });
  });
});

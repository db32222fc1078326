import { describe, expect, it } from "vitest";
import { defaultPreferences, type Anchor, type NavigationPreferences } from "./navigation";
import { percent, previewBar, switchChange } from "./settings-logic";

describe("presentation switches", () => {
  it.each([
    ["autoEntry", false, { support: false, supportWps: false }],
    ["autoEntry", true, { support: true, supportWps: true }],
    ["supportWps", true, { supportWps: true, support: true }],
    ["supportWps", false, { supportWps: false }],
    ["autoAnnotate", true, { autoAnnotate: true }],
    ["autoSaveInk", false, { autoSaveInk: false }],
    ["autoScreenshot", true, { autoScreenshot: true }],
  ] as const)("%s %s writes only what it couples", (name, on, expected) => {
    expect(switchChange(name, on)).toEqual(expected);
  });
});

describe("the appearance preview", () => {
  const area = { width: 620, height: 250 };
  const prefs = (change: (p: NavigationPreferences) => void = () => {}) => {
    const p = defaultPreferences();
    change(p);
    return p;
  };
  const place = (p: NavigationPreferences, a: Anchor, where = area) => {
    const b = previewBar(p, a, where);
    return [b.left, b.top, b.factor];
  };

  it.each([
    // anchor, global scale, offset, [left, top, factor]
    ["bottomRight", 0.7, 0, [620 - 194 * 0.42 - 12, 250 - 64 * 0.42 - 12, 0.42]],
    ["bottomLeft", 0.7, 0, [12, 250 - 64 * 0.42 - 12, 0.42]],
    ["left", 0.7, 0, [12, (250 - 194 * 0.42) / 2, 0.42]],
    ["bottomRight", 1.5, 0, [620 - 194 * 0.9 - 12, 250 - 64 * 0.9 - 12, 0.9]],
    ["bottomLeft", 0.7, 100, [12 + 15, 250 - 64 * 0.42 - 12, 0.42]],
    ["bottomLeft", 0.7, -300, [0, 250 - 64 * 0.42 - 12, 0.42]],
    ["bottomRight", 0.7, 300, [620 - 194 * 0.42 - 12, 250 - 64 * 0.42 - 12, 0.42]],
    ["left", 1.5, 300, [12, 250 - 194 * 0.9 - 12, 0.9]],
    ["left", 0.7, -300, [12, (250 - 194 * 0.42) / 2 - 45, 0.42]],
    ["left", 1.5, -300, [12, 0, 0.9]],
  ] as const)("%s at scale %s with offset %s", (anchor, scale, offset, expected) => {
    const p = prefs((p) => {
      p.global.scale = scale;
      p.positions[anchor].enabled = true;
      p.positions[anchor].offset = offset;
    });
    const got = place(p, anchor);
    got.forEach((v, i) => expect(v, String(i)).toBeCloseTo(expected[i]!, 6));
  });

  it("a disabled position is a 78 × 34 box at its own scale, half seen; a bar without page numbers is shorter", () => {
    const p = prefs();
    const right = previewBar(p, "right", area);
    expect(right).toMatchObject({ enabled: false, width: 78, height: 34, opacity: 0.45 });
    expect(right.factor).toBeCloseTo(0.7, 6);
    expect(right.left).toBeCloseTo(620 - 78 * 0.7 - 12, 6);
    expect(right.top).toBeCloseTo((250 - 34 * 0.7) / 2, 6);
    p.global.showPageNumber = false;
    expect(previewBar(p, "bottomLeft", area)).toMatchObject({ width: 134, height: 64, opacity: 0.85 });
  });

  it("a position with its own look uses it, and a bar wider than the area stays at its left edge", () => {
    const p = prefs((p) => {
      p.positions.bottomRight = { ...p.positions.bottomRight, useGlobal: false, scale: 1.5, opacity: 0.3 };
    });
    expect(previewBar(p, "bottomRight", { width: 100, height: 40 })).toMatchObject({ left: 0, top: 0, opacity: 0.3 });
  });
});

describe("slider texts", () => {
  it.each([
    [0.7, "70%"],
    [0.85, "85%"],
    [1.15, "115%"],
    [0.1, "10%"],
    [0.55 + 0.05, "60%"],
  ])("%s reads %s", (v, text) => expect(percent(v)).toBe(text));
});

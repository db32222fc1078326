/** The line drawing of the four solids in a shape's local box. */

export type SolidKind = "cuboid" | "cylinder" | "cone" | "sphere";
export type SolidDash = "draw" | "solid" | "dashed" | "dotted";
export type SolidStroke = { d: string; role: "visible" | "hidden" | "guide" };
export type SolidDrawing = { strokes: SolidStroke[]; dot: { cx: number; cy: number; r: number } | null };

type P = [number, number];

/** Dash patterns by role, scaled by the stroke width; null is a solid line. */
export function solidDashArray(role: SolidStroke["role"], dash: SolidDash, s: number): string | null {
  if (role === "hidden") return `${3.2 * s} ${2.2 * s}`;
  if (role === "guide") return `${1.6 * s} ${1.2 * s}`;
  if (dash === "dotted") return `${0.1 * s} ${2.2 * s}`;
  if (dash === "dashed") return `${4 * s} ${3 * s}`;
  return null;
}

const f = (n: number) => (Math.round(n * 1000) / 1000).toString();

export function drawSolid(kind: SolidKind, width: number, height: number, s: number, flipX = false, flipY = false): SolidDrawing {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const t = ([x, y]: P): P => [flipX ? w - x : x, flipY ? h - y : y];
  const line = (...pts: P[]) =>
    pts
      .map(t)
      .map(([x, y], i) => `${i ? "L" : "M"}${f(x)} ${f(y)}`)
      .join(" ");
  // Half an ellipse from its left end to its right end, through the bottom (front) or the top (back);
  // the whole ellipse goes on through the top back to its start.
  const arc = (cx: number, cy: number, rx: number, ry: number, front: boolean, whole = false) => {
    const [sx, sy] = t([cx - rx, cy]);
    const [ex, ey] = t([cx + rx, cy]);
    // Mirroring reverses the turning direction once for each flipped axis.
    const sweep = (front ? 0 : 1) ^ (flipX ? 1 : 0) ^ (flipY ? 1 : 0);
    const out = `M${f(sx)} ${f(sy)} A${f(rx)} ${f(ry)} 0 0 ${sweep} ${f(ex)} ${f(ey)}`;
    return whole ? `${out} A${f(rx)} ${f(ry)} 0 0 ${sweep} ${f(sx)} ${f(sy)} Z` : out;
  };
  const half = (cx: number, cy: number, rx: number, ry: number, front: boolean) => arc(cx, cy, rx, ry, front);
  const ellipse = (cx: number, cy: number, rx: number, ry: number) => arc(cx, cy, rx, ry, true, true);
  const dot = (x: number, y: number) => {
    const [cx, cy] = t([x, y]);
    return { cx, cy, r: 0.8 * s };
  };
  const strokes: SolidStroke[] = [];
  const add = (role: SolidStroke["role"], d: string) => strokes.push({ d, role });

  switch (kind) {
    case "cuboid": {
      const d = Math.min(0.27 * w, 0.24 * h);
      add("visible", line([0, d], [w - d, d], [w - d, h], [0, h], [0, d]));
      add("visible", line([0, d], [d, 0], [w, 0], [w - d, d]));
      add("visible", line([w, 0], [w, h - d], [w - d, h]));
      add("hidden", line([d, 0], [d, h - d], [w, h - d]));
      add("hidden", line([d, h - d], [0, h]));
      return { strokes, dot: null };
    }
    case "sphere": {
      const r = Math.min(w, h) / 2;
      const cx = w / 2;
      const cy = h / 2;
      add("visible", ellipse(cx, cy, r, r));
      add("visible", half(cx, cy, r, 0.3 * r, true));
      add("hidden", half(cx, cy, r, 0.3 * r, false));
      add("guide", line([cx, cy], [cx, cy - r]));
      add("guide", line([cx, cy], [cx + r, cy]));
      return { strokes, dot: dot(cx, cy) };
    }
    case "cylinder": {
      const e = Math.min(0.3 * w, 0.55 * h);
      const top = e / 2;
      const bottom = h - e / 2;
      add("visible", ellipse(w / 2, top, w / 2, e / 2));
      add("visible", line([0, top], [0, bottom]));
      add("visible", line([w, top], [w, bottom]));
      add("visible", half(w / 2, bottom, w / 2, e / 2, true));
      add("hidden", half(w / 2, bottom, w / 2, e / 2, false));
      add("guide", line([w / 2, top], [w / 2, bottom]));
      add("guide", line([w / 2, bottom], [w, bottom]));
      return { strokes, dot: dot(w / 2, bottom) };
    }
    case "cone": {
      const e = Math.min(0.27 * w, 0.55 * h);
      const base = h - e / 2;
      add("visible", line([0, base], [w / 2, 0], [w, base]));
      add("visible", half(w / 2, base, w / 2, e / 2, true));
      add("hidden", half(w / 2, base, w / 2, e / 2, false));
      add("guide", line([w / 2, 0], [w / 2, base]));
      add("guide", line([w / 2, base], [w, base]));
      return { strokes, dot: dot(w / 2, base) };
    }
  }
}

// Drawing shapes through their partial-eraser masks, and keeping the masks in step when a shape
// is resized. Labels are HTML beside the shape's SVG, so they are never masked.
import { Children, Fragment, cloneElement, isValidElement, type ReactElement, type ReactNode } from "react";
import { SVGContainer, type Editor, type Geometry2d, type TLShape, type TLShapeId } from "tldraw";
import { wrapShapeComponent } from "../editor/wrap-component";
import { INK_ERASER_MASK, MASKABLE_TYPES, readInkEraserMask, scaleInkEraserMask, type EraserPath, type InkEraserMask, type Vec } from "./mask";
import { strokeMargin } from "./margins";
import { arrowHeadDiscs, maskGeometry, maskTester, type Disc } from "./mask-hit";

/** The eraser's outline in unit coordinates: a rounded rectangle of 20 points, 5 per corner. */
export function footprintUnit(): Vec[] {
  return Array.from({ length: 20 }, (_, t) => {
    const corner = Math.floor(t / 5);
    const angle = (corner + (t % 5) / 4) * (Math.PI / 2);
    return { x: (corner === 0 || corner === 3 ? 0.6 : -0.6) + 0.4 * Math.cos(angle), y: (corner < 2 ? 0.6 : -0.6) + 0.4 * Math.sin(angle) };
  });
}

const UNIT = footprintUnit();

/** The footprint at `centre`, spanned by the path's axes. */
export function footprintAt(centre: Vec, axes: { xAxis: Vec; yAxis: Vec }): Vec[] {
  return UNIT.map((u) => ({ x: centre.x + u.x * axes.xAxis.x + u.y * axes.yAxis.x, y: centre.y + u.x * axes.xAxis.y + u.y * axes.yAxis.y }));
}

function hull(points: Vec[]): Vec[] {
  const sorted = [...points].sort((a, b) => a.x - b.x || a.y - b.y);
  const cross = (o: Vec, a: Vec, b: Vec) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  const half = (list: Vec[]) => {
    const out: Vec[] = [];
    for (const p of list) {
      while (out.length >= 2 && cross(out[out.length - 2], out[out.length - 1], p) <= 0) out.pop();
      out.push(p);
    }
    out.pop();
    return out;
  };
  return [...half(sorted), ...half([...sorted].reverse())];
}

/** The convex pieces a rounded-rectangle path erases: the hull of the footprint at both ends of each segment. */
export function segmentPolygons(path: EraserPath): Vec[][] {
  if (!path.roundedRect) return [];
  const feet = path.points.map((p) => footprintAt(p, path.roundedRect!));
  if (feet.length === 1) return [hull(feet[0])];
  return feet.slice(1).map((foot, i) => hull([...feet[i], ...foot]));
}

const pointsText = (points: Vec[]) => points.map((p) => `${p.x},${p.y}`).join(" ");

/** The SVG mask's contents: white where the shape shows, black where it was erased, white again where nothing is ever masked. */
export function MaskContents({ mask, box, kept = [] }: { mask: InkEraserMask; box: { x: number; y: number; w: number; h: number }; kept?: readonly Disc[] }) {
  return (
    <>
      <rect x={box.x} y={box.y} width={box.w} height={box.h} fill="white" />
      {mask.map((path, i) =>
        path.roundedRect ? (
          segmentPolygons(path).map((polygon, j) => <polygon key={`${i}-${j}`} points={pointsText(polygon)} fill="black" />)
        ) : (
          <polyline
            key={i}
            points={pointsText(path.points.map((p) => ({ x: p.x, y: (p.y * path.radiusX) / path.radiusY })))}
            transform={`scale(1 ${path.radiusY / path.radiusX})`}
            fill="none"
            stroke="black"
            strokeWidth={2 * path.radiusX}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        ),
      )}
      {kept.map((d, i) => (
        <circle key={`kept-${i}`} cx={d.x} cy={d.y} r={d.r} fill="white" />
      ))}
    </>
  );
}

/** The kit's drawing with every SVG part of it seen through the mask. */
function throughMask(node: ReactNode, id: string, defs: ReactElement): ReactNode {
  if (!isValidElement(node)) return node;
  const element = node as ReactElement<{ children?: ReactNode }>;
  if (element.type === SVGContainer) {
    return cloneElement(element, {}, defs, <g mask={`url(#${id})`}>{element.props.children}</g>);
  }
  if (element.type === Fragment || element.props.children) {
    return cloneElement(element, {}, ...Children.toArray(element.props.children).map((child) => throughMask(child, id, defs)));
  }
  return element;
}

const maskId = (shape: TLShape) => `tb-ink-mask-${shape.id.replace(/[^a-zA-Z0-9_-]/g, "_")}`;

export function maskDefs(editor: Editor, shape: TLShape, mask: InkEraserMask, id = maskId(shape)): ReactElement {
  const geometry = editor.getShapeGeometry(shape);
  const bounds = geometry.bounds;
  const margin = strokeMargin(shape);
  const box = { x: bounds.x - margin, y: bounds.y - margin, w: bounds.w + 2 * margin, h: bounds.h + 2 * margin };
  return (
    <defs>
      <mask id={id} maskUnits="userSpaceOnUse" x={box.x} y={box.y} width={box.w} height={box.h}>
        <MaskContents mask={mask} box={box} kept={arrowHeadDiscs(shape, geometry)} />
      </mask>
    </defs>
  );
}

type ResizeInfo = { scaleX: number; scaleY: number; initialShape: TLShape };
type Util = {
  onResize?: (shape: TLShape, info: ResizeInfo) => unknown;
  toSvg?: (shape: TLShape, ctx: unknown) => ReactElement | null | Promise<ReactElement | null>;
};

/** Masked shapes are drawn, exported, hit and resized with their masks; a damaged mask is ignored. */
export function installInkMasks(editor: Editor): () => void {
  const undo: Array<() => void> = [];
  for (const type of MASKABLE_TYPES) {
    let util: Util;
    try {
      util = editor.getShapeUtil(type) as unknown as Util;
    } catch {
      continue; // a type this editor does not have
    }
    undo.push(
      wrapShapeComponent(editor, type, (shape, kit) => {
        const mask = readInkEraserMask(shape.meta[INK_ERASER_MASK]);
        const drawn = kit(shape);
        if (!mask || mask.length === 0 || !drawn) return drawn;
        return <>{throughMask(drawn, maskId(shape), maskDefs(editor, shape, mask))}</>;
      }),
    );

    const kitToSvg = util.toSvg;
    if (kitToSvg) {
      const toSvg: Util["toSvg"] = (shape, ctx) => {
        const mask = readInkEraserMask(shape.meta[INK_ERASER_MASK]);
        const drawn = kitToSvg.call(util, shape, ctx);
        if (!mask || mask.length === 0) return drawn;
        const id = `${maskId(shape)}-export`;
        const wrap = (svg: ReactElement | null) => svg && (
          <g>
            {maskDefs(editor, shape, mask, id)}
            <g mask={`url(#${id})`}>{svg}</g>
          </g>
        );
        return drawn instanceof Promise ? drawn.then(wrap) : wrap(drawn);
      };
      util.toSvg = toSvg;
      undo.push(() => {
        if (util.toSvg === toSvg) util.toSvg = kitToSvg;
      });
    }

    const kitResize = util.onResize;
    if (kitResize) {
      const onResize: Util["onResize"] = (shape, info) => {
        const result = kitResize.call(util, shape, info) as { meta?: Record<string, unknown> } | undefined;
        const mask = readInkEraserMask(info.initialShape.meta[INK_ERASER_MASK]);
        if (!mask) return result;
        const meta = { ...info.initialShape.meta, ...(result?.meta ?? {}), [INK_ERASER_MASK]: scaleInkEraserMask(mask, info.scaleX, info.scaleY) };
        return { ...(result ?? {}), meta };
      };
      util.onResize = onResize;
      undo.push(() => {
        if (util.onResize === onResize) util.onResize = kitResize;
      });
    }
  }
  undo.push(installMaskedHits(editor));
  return () => undo.reverse().forEach((u) => u());
}

type GeometryLookup = (shape: TLShape | TLShapeId, opts?: unknown) => Geometry2d;

const kitLookups = new WeakMap<Editor, GeometryLookup>();

/** A shape's geometry as the kit has it, erased areas and all: what the eraser itself sweeps over. */
export function unmaskedGeometry(editor: Editor, shape: TLShape | TLShapeId): Geometry2d {
  const kit = kitLookups.get(editor) ?? (editor.getShapeGeometry as GeometryLookup);
  return kit.call(editor, shape);
}

/**
 * Erased areas are no part of a shape for the pointer: the editor's geometry of a masked shape is
 * seen through its mask. The kit caches geometry by props alone, so the mask (meta) is applied
 * when the geometry is looked up, one view per geometry and mask.
 */
function installMaskedHits(editor: Editor): () => void {
  const kit = editor.getShapeGeometry as GeometryLookup;
  const views = new WeakMap<Geometry2d, { mask: unknown; view: Geometry2d }>();
  const lookup: GeometryLookup = function (this: Editor, shape, opts) {
    const geometry = kit.call(this, shape, opts);
    const record = typeof shape === "string" ? this.getShape(shape) : this.getShape(shape.id);
    const stored = record && MASKABLE_TYPES.has(record.type) ? record.meta[INK_ERASER_MASK] : undefined;
    if (stored === undefined) return geometry;
    const seen = views.get(geometry);
    if (seen && seen.mask === stored) return seen.view;
    const mask = readInkEraserMask(stored);
    const view = mask && mask.length ? maskGeometry(geometry, maskTester(mask, arrowHeadDiscs(record!, geometry))) : geometry;
    views.set(geometry, { mask: stored, view });
    return view;
  };
  kitLookups.set(editor, kit);
  const slot = editor as unknown as { getShapeGeometry: GeometryLookup };
  const hadOwn = Object.prototype.hasOwnProperty.call(editor, "getShapeGeometry");
  slot.getShapeGeometry = lookup;
  return () => {
    if (slot.getShapeGeometry !== lookup) return;
    kitLookups.delete(editor);
    if (hadOwn) slot.getShapeGeometry = kit;
    else delete (editor as unknown as Record<string, unknown>).getShapeGeometry;
  };
}

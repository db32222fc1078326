// The ruled and gridded board backgrounds, drawn as SVG at 1600 x 900 and stretched over the
// board (the window is held at 16:9 while one shows, so the stretch keeps squares square).

export const ART_WIDTH = 1600;
export const ART_HEIGHT = 900;

const n = (v: number) => String(Math.round(v * 1000) / 1000);

type Line = { x1: number; y1: number; x2: number; y2: number };
type Stroke = { colour: string; width: number; dash?: string };

const line = (l: Line, s: Stroke) =>
  `<line x1="${n(l.x1)}" y1="${n(l.y1)}" x2="${n(l.x2)}" y2="${n(l.y2)}" stroke="${s.colour}" stroke-width="${n(s.width)}"${s.dash ? ` stroke-dasharray="${s.dash}"` : ""}/>`;
const rect = (x: number, y: number, w: number, h: number, attrs: string) => `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}" ${attrs}/>`;
const panel = (x: number, y: number, w: number, h: number) => rect(x, y, w, h, `rx="10" fill="#ffffff" data-part="panel"`);

function document(body: string): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${ART_WIDTH} ${ART_HEIGHT}" width="${ART_WIDTH}" height="${ART_HEIGHT}" preserveAspectRatio="none"><rect x="0" y="0" width="${ART_WIDTH}" height="${ART_HEIGHT}" fill="#ffffff"/>${body}</svg>`;
}

const CELL_CENTRE: Stroke = { colour: "#b2b2b2", width: 1.6, dash: "5 4" };
const CELL_DIAGONAL: Stroke = { colour: "#cbcbcb", width: 1.5, dash: "5 4" };
const BAND_EDGE: Stroke = { colour: "#767676", width: 2 };
const BAND_GUIDE: Stroke = { colour: "#9b9b9b", width: 1.6, dash: "6 5" };

/** Where a character grid of `columns` x `rows` cells sits; the numbers follow the board's layout rules. */
export function characterGridLayout(columns: number, rows: number) {
  const left = columns >= 8 ? 150 : 210;
  const top = rows >= 4 ? 110 : 170;
  const width = 1240;
  const height = rows >= 4 ? 680 : 500;
  const gap = rows >= 4 ? 12 : 18;
  const cell = Math.min((width - gap * (columns - 1)) / columns, (height - gap * (rows - 1)) / rows);
  const gridW = cell * columns + gap * (columns - 1);
  const gridH = cell * rows + gap * (rows - 1);
  return { panel: { x: left, y: top, w: width, h: height }, gap, cell, x: left + (width - gridW) / 2, y: top + (height - gridH) / 2 };
}

/** Squares with dashed centre lines and diagonals, for writing characters. */
export function characterGridSvg(columns: number, rows: number): string {
  const g = characterGridLayout(columns, rows);
  const parts = [panel(g.panel.x, g.panel.y, g.panel.w, g.panel.h)];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      const x = g.x + c * (g.cell + g.gap);
      const y = g.y + r * (g.cell + g.gap);
      const s = g.cell;
      parts.push(rect(x, y, s, s, `fill="#fffefb" stroke="#8d8d8d" stroke-width="2" data-part="cell"`));
      parts.push(line({ x1: x + s / 2, y1: y, x2: x + s / 2, y2: y + s }, CELL_CENTRE));
      parts.push(line({ x1: x, y1: y + s / 2, x2: x + s, y2: y + s / 2 }, CELL_CENTRE));
      parts.push(line({ x1: x, y1: y, x2: x + s, y2: y + s }, CELL_DIAGONAL));
      parts.push(line({ x1: x + s, y1: y, x2: x, y2: y + s }, CELL_DIAGONAL));
    }
  }
  return document(parts.join(""));
}

/** One pinyin band: solid top and bottom, two dashed guides between them. */
function band(x1: number, x2: number, top: number, height: number, guides: [number, number]): string[] {
  return [
    line({ x1, y1: top, x2, y2: top }, BAND_EDGE),
    line({ x1, y1: top + height, x2, y2: top + height }, BAND_EDGE),
    ...guides.map((y) => line({ x1, y1: y, x2, y2: y }, BAND_GUIDE)),
  ];
}

export const PINYIN_ROW = { x: 180, y: 334, w: 1240, h: 232, bandBottom: 442, guides: [370, 406] as [number, number], square: 124, squares: 10, across: 504 };

/** A pinyin band over a row of ten squares. */
export function pinyinRowSvg(): string {
  const p = PINYIN_ROW;
  const right = p.x + p.w;
  const parts = [panel(p.x, p.y, p.w, p.h), ...band(p.x, right, p.y, p.bandBottom - p.y, p.guides)];
  parts.push(line({ x1: p.x, y1: p.y, x2: p.x, y2: p.bandBottom }, BAND_EDGE), line({ x1: right, y1: p.y, x2: right, y2: p.bandBottom }, BAND_EDGE));
  for (let i = 1; i < p.squares; i++) parts.push(line({ x1: p.x + i * p.square, y1: p.y, x2: p.x + i * p.square, y2: p.bandBottom }, BAND_EDGE));
  for (let i = 0; i < p.squares; i++) {
    const x = p.x + i * p.square;
    parts.push(rect(x, p.bandBottom, p.square, p.square, `fill="#fffefb" stroke="#7f7f7f" stroke-width="2" data-part="cell"`));
    parts.push(line({ x1: x + p.square / 2, y1: p.bandBottom, x2: x + p.square / 2, y2: p.bandBottom + p.square }, CELL_CENTRE));
  }
  parts.push(line({ x1: p.x, y1: p.across, x2: right, y2: p.across }, CELL_CENTRE));
  return document(parts.join(""));
}

export const PINYIN_LINES = { panel: { x: 130, y: 160, w: 1340, h: 574 }, x1: 140, x2: 1460, tops: [180, 372, 564], height: 150 };

/** Three pinyin bands for writing lines of pinyin. */
export function pinyinLinesSvg(): string {
  const p = PINYIN_LINES;
  const parts = [panel(p.panel.x, p.panel.y, p.panel.w, p.panel.h)];
  for (const top of p.tops) parts.push(...band(p.x1, p.x2, top, p.height, [top + p.height * 0.33, top + p.height * 0.67]));
  return document(parts.join(""));
}

export const CARTESIAN = { step: 36, horizontal: 19, vertical: 35, colour: "#8E8E8E" };
const GRID_W = CARTESIAN.step * (CARTESIAN.vertical - 1);
const GRID_H = CARTESIAN.step * (CARTESIAN.horizontal - 1);

/** One coordinate plane in its own 1224 x 648 space: the grid, both axes with arrowheads, x and y. */
function cartesianPlane(): string {
  const { step, colour } = CARTESIAN;
  const m = 40; // room for the arrowheads and the letters
  const parts: string[] = [];
  for (let i = 0; i < CARTESIAN.horizontal; i++) parts.push(line({ x1: m, y1: m + i * step, x2: m + GRID_W, y2: m + i * step }, { colour, width: 1 }));
  for (let i = 0; i < CARTESIAN.vertical; i++) parts.push(line({ x1: m + i * step, y1: m, x2: m + i * step, y2: m + GRID_H }, { colour, width: 1 }));
  const cx = m + step * Math.floor(CARTESIAN.vertical / 2);
  const cy = m + step * Math.floor(CARTESIAN.horizontal / 2);
  const axis: Stroke = { colour: "#333333", width: 2.5 };
  const right = m + GRID_W + 24;
  const top = m - 24;
  parts.push(line({ x1: m - 12, y1: cy, x2: right, y2: cy }, axis), line({ x1: cx, y1: m + GRID_H + 12, x2: cx, y2: top }, axis));
  parts.push(`<path d="M${right + 14} ${cy} L${right - 4} ${cy - 8} L${right - 4} ${cy + 8} Z" fill="#333333" data-part="arrow-x"/>`);
  parts.push(`<path d="M${cx} ${top - 14} L${cx - 8} ${top + 4} L${cx + 8} ${top + 4} Z" fill="#333333" data-part="arrow-y"/>`);
  parts.push(`<text x="${right + 4}" y="${cy + 30}" font-family="serif" font-style="italic" font-size="24" fill="#333333">x</text>`);
  parts.push(`<text x="${cx + 14}" y="${top}" font-family="serif" font-style="italic" font-size="24" fill="#333333">y</text>`);
  return parts.join("");
}

const PLANE_VIEW = `0 0 ${GRID_W + 80} ${GRID_H + 80}`;
const plane = (x: number, y: number, w: number, h: number) =>
  `<svg x="${x}" y="${y}" width="${w}" height="${h}" viewBox="${PLANE_VIEW}" preserveAspectRatio="xMidYMid meet" data-part="plane">${cartesianPlane()}</svg>`;

export const CARTESIAN_DOUBLE = [
  { x: 28, y: 180, w: 716, h: 403 },
  { x: 856, y: 180, w: 716, h: 403 },
];

/** One coordinate plane in the middle of the board, or two side by side. */
export function cartesianSvg(count: 1 | 2): string {
  if (count === 1) return document(plane((ART_WIDTH - GRID_W - 80) / 2, (ART_HEIGHT - GRID_H - 80) / 2, GRID_W + 80, GRID_H + 80));
  return document(CARTESIAN_DOUBLE.map((b) => plane(b.x, b.y, b.w, b.h)).join(""));
}

export const svgDataUrl = (svg: string) => `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;

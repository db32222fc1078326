import type { CursorHotspot, NativeCursorDraft } from "../../../shell/commands.gen";
import type { NativePack } from "../../../shell/skin-store";

export type Point = { x: number; y: number };
export type Candidate = NativeCursorDraft["candidates"][number];

/** The 17 Windows cursor roles, in the three groups the editor shows, in display order. */
export const ROLE_GROUPS = [
  {
    key: "everyday",
    roles: ["Arrow", "Hand", "IBeam", "Wait", "AppStarting", "Help", "Crosshair", "No"],
  },
  {
    key: "sizing",
    roles: ["SizeAll", "SizeNS", "SizeWE", "SizeNWSE", "SizeNESW"],
  },
  { key: "special", roles: ["NWPen", "UpArrow", "Pin", "Person"] },
] as const;

export const REQUIRED_ROLE = "Arrow";
export const NAME_LIMIT = 64;

/** Cuts a text to its first `limit` characters (code points, so no surrogate pair is split). */
export const cutName = (text: string, limit = NAME_LIMIT) => Array.from(text).slice(0, limit).join("");

/** The last component of a path, split at "/" or a backslash. */
export const lastComponent = (path: string) => path.split(/[/\\]/).pop() ?? path;

/** The pack name a ZIP file's name suggests: less ".zip" and a trailing "- 全套皮肤", trimmed, cut to 64. */
export function nameFromZip(fileName: string): string {
  const base = fileName
    .replace(/\.zip$/i, "")
    .trim()
    .replace(/\s*-\s*全套皮肤$/, "")
    .trim();
  return cutName(base);
}

/** The name field after a ZIP import: a name the user typed is never replaced. */
export const nameAfterZipImport = (typed: string, fileName: string) => (typed.trim() === "" ? nameFromZip(fileName) : typed);

/**
 * The drop-down options of a role's file list: "default" (value ""), the assigned candidate when it is
 * not among the current import's, then the import's candidates by their last path component, or by
 * their whole name where another candidate of the import has the same last component (ignoring case).
 */
export function fileOptions(
  importCandidates: readonly Candidate[],
  assigned: Candidate | undefined,
): { value: string; label: string | null }[] {
  const lastOf = (c: Candidate) => lastComponent(c.name).toLowerCase();
  const counts = new Map<string, number>();
  for (const c of importCandidates) counts.set(lastOf(c), (counts.get(lastOf(c)) ?? 0) + 1);
  const options: { value: string; label: string | null }[] = [{ value: "", label: null }];
  if (assigned && !importCandidates.some((c) => c.id === assigned.id)) options.push({ value: assigned.id, label: assigned.name });
  for (const c of importCandidates)
    options.push({
      value: c.id,
      label: counts.get(lastOf(c))! > 1 ? c.name : lastComponent(c.name),
    });
  return options;
}

/** Why a role holds its file: the import's match source when the match names it, else a manual choice. */
export function tileSource(draft: NativeCursorDraft | null, role: string, assignedId: string | undefined): string {
  const match = draft?.matches[role];
  return match && assignedId !== undefined && match.id === assignedId ? match.source : "manual";
}

export const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A hot spot as the native side may write it: a record or an [x, y] pair. */
export function toPoint(spot: CursorHotspot | undefined): Point | undefined {
  if (!spot) return undefined;
  if (Array.isArray(spot)) return { x: spot[0], y: spot[1] };
  return { x: spot.x, y: spot.y };
}

/** The skipped files of an import for a one-line message: each name with its reason. */
export const skippedSummary = (skipped: NativeCursorDraft["skipped"]) => skipped.map((s) => `${s.name} (${s.reason})`).join("、");

export type ImportState = { name: string; draft: NativeCursorDraft };

/** Everything the dialog keeps besides its flags. */
export type EditorModel = {
  name: string;
  draftId: string | null;
  assignments: Record<string, string>;
  hotspots: Record<string, Point>;
  candidates: Record<string, Candidate>;
  current: ImportState | null;
};

const byId = (list: readonly Candidate[], into: Record<string, Candidate> = {}) => {
  const out = { ...into };
  for (const c of list) out[c.id] = c;
  return out;
};
const matchAssignments = (draft: NativeCursorDraft) => Object.fromEntries(Object.entries(draft.matches).map(([role, m]) => [role, m.id]));

/** The model a dialog opens with: empty in create mode; the pack's saved roles and hot spots in edit mode. */
export function initialModel(pack: NativePack | null, contents: NativeCursorDraft | null): EditorModel {
  if (!pack || !contents)
    return {
      name: "",
      draftId: null,
      assignments: {},
      hotspots: {},
      candidates: {},
      current: null,
    };
  const assignments = matchAssignments(contents);
  const hotspots: Record<string, Point> = {};
  for (const [role, spot] of Object.entries(pack.skin.native_hotspots ?? {})) {
    const point = toPoint(spot);
    if (point && role in assignments) hotspots[role] = point;
  }
  return {
    name: pack.name,
    draftId: null,
    assignments,
    hotspots,
    candidates: byId(contents.candidates),
    current: { name: "", draft: contents },
  };
}

/** A role's assignment; a changed assignment drops the role's custom hot spot, an empty id unassigns it. */
export function assign(model: EditorModel, role: string, id: string): EditorModel {
  if ((model.assignments[role] ?? "") === id) return model;
  const assignments = { ...model.assignments };
  const hotspots = { ...model.hotspots };
  delete hotspots[role];
  if (id === "") delete assignments[role];
  else assignments[role] = id;
  return { ...model, assignments, hotspots };
}

/** An import that returned candidates: a ZIP replaces the current import, the assignments and the hot spots. */
export function afterImport(model: EditorModel, draft: NativeCursorDraft, target: { zip: string } | { role: string }): EditorModel {
  const next: EditorModel = {
    ...model,
    draftId: draft.draftId ?? model.draftId,
    candidates: byId(draft.candidates, model.candidates),
  };
  if ("role" in target) return assign(next, target.role, draft.candidates[0]!.id);
  return {
    ...next,
    name: nameAfterZipImport(model.name, target.zip),
    current: { name: target.zip, draft },
    hotspots: {},
    assignments: matchAssignments(draft),
  };
}

/** Which warning keeps a save from starting, if any. */
export function saveBlocker(model: EditorModel, editing: boolean): "enterSkinName" | "normalRequired" | null {
  if (model.name.trim() === "") return "enterSkinName";
  if (!model.assignments[REQUIRED_ROLE] || (!editing && model.draftId === null)) return "normalRequired";
  return null;
}

// ---- the hot-spot dialog

/** The pointer's place in the image's box, as fractions clamped to the box. */
export const pointInBox = (clientX: number, clientY: number, box: { left: number; top: number; width: number; height: number }): Point => ({
  x: clamp01((clientX - box.left) / box.width),
  y: clamp01((clientY - box.top) / box.height),
});

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** An arrow key moves the point by one image pixel; other keys leave it (null). */
export function nudge(point: Point, key: string, natural: { width: number; height: number }): Point | null {
  const step = ARROWS[key];
  if (!step) return null;
  return {
    x: clamp01(point.x + step[0] / natural.width),
    y: clamp01(point.y + step[1] / natural.height),
  };
}

/** The pixel the point names, never past the image's last column and row. */
export const pixelOf = (point: Point, natural: { width: number; height: number }) => ({
  x: Math.min(natural.width - 1, Math.round(point.x * natural.width)),
  y: Math.min(natural.height - 1, Math.round(point.y * natural.height)),
});

/** The preview square's side: as wide as fits, at most 320 px and half the window's height. */
export const previewSide = (available: number, windowHeight: number) => Math.max(0, Math.floor(Math.min(available, 320, windowHeight / 2)));

/** An error the page has shown to the user already; the editor only keeps its state. */
export class AlreadyShown extends Error {}

// The text stored for one slide: {"version":1,"snapshot":<the kit's document snapshot or null>}.
// Kept free of the drawing kit, because the save worker runs it too.

/** A slide's ink: the drawing kit's document-scope store snapshot. */
export type InkSnapshot = { store: Record<string, unknown>; schema: unknown };

export const INVALID_ANNOTATIONS = "INVALID_ANNOTATIONS";

function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== "";
}

/** The snapshot of a stored text, or null for a slide stored without ink; throws INVALID_ANNOTATIONS. */
export function parseAnnotationText(raw: string): InkSnapshot | null {
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    throw new Error(INVALID_ANNOTATIONS);
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw new Error(INVALID_ANNOTATIONS);
  const record = value as { version?: unknown; snapshot?: unknown };
  if (record.version !== 1) throw new Error(INVALID_ANNOTATIONS);
  const snapshot = record.snapshot;
  if (snapshot === null) return null;
  if (typeof snapshot !== "object" || snapshot === undefined || Array.isArray(snapshot)) throw new Error(INVALID_ANNOTATIONS);
  const { schema, store } = snapshot as { schema?: unknown; store?: unknown };
  if (!present(schema) || !present(store) || Array.isArray(store)) throw new Error(INVALID_ANNOTATIONS);
  return snapshot as InkSnapshot;
}

export function serializeAnnotationText(snapshot: InkSnapshot | null): string {
  return `{"version":1,"snapshot":${JSON.stringify(snapshot)}}`;
}

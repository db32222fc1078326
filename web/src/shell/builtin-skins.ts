/**
 * The built-in overlay skins in display order. The artwork step draws their images from
 * `artwork/skins.json` (id, extension, hot spot); a test keeps that table and this one equal.
 */
export type BuiltinSkinRow = readonly [id: string, nameKey: string, ext: "webp" | "png", x: number, y: number];

const rows: readonly BuiltinSkinRow[] = [
  ["dashubiao", "cursor.pinkArrow", "webp", 448, 184],
  ["shou", "cursor.hand", "webp", 248, 208],
  ["gangbi", "cursor.pen", "webp", 200, 104],
  ["jiaobian", "cursor.pointer", "webp", 88, 112],
  ["qianbi", "cursor.pencil", "webp", 248, 148],
  ["fenbi", "cursor.chalk", "webp", 384, 304],
  ["yinfu", "cursor.musicalNote", "webp", 488, 128],
  ["maobi", "cursor.brush", "webp", 272, 240],
  ["feibiao", "cursor.dart", "webp", 200, 136],
  ["yumao", "cursor.feather", "webp", 240, 168],
  ["shiguan", "cursor.testTube", "webp", 480, 280],
  ["jian", "cursor.sword", "webp", 392, 224],
  ["zhentong", "cursor.syringe", "webp", 232, 200],
  ["huatong", "cursor.microphone", "webp", 328, 336],
  ["diguan", "cursor.dropper", "webp", 432, 256],
  ["sanjiaoxing", "cursor.triangle", "webp", 288, 240],
  ["jianbihuagangbi", "cursor.sketchPen", "webp", 336, 240],
  ["tanghulu", "cursor.candiedHawthorn", "webp", 408, 280],
  ["jinshumobang", "cursor.metalWand", "webp", 368, 240],
  ["muzhimobang", "cursor.woodenWand", "webp", 280, 264],
  ["long", "cursor.dragon", "webp", 120, 376],
  ["xiannvbang", "cursor.fairyWand", "webp", 464, 272],
  ["huojian", "cursor.rocket", "webp", 440, 280],
  ["hongdian", "cursor.redDot", "webp", 1000, 1000],
  ["huangdian", "cursor.yellowDot", "webp", 1000, 1000],
  ["quan", "cursor.circle", "webp", 1000, 1000],
  ["wyfeng", "cursor.microsoftStyle", "webp", 172, 72],
  ["guangjian", "cursor.lightSaber", "png", 220, 180],
  ["taiqiugan", "cursor.poolCue", "png", 280, 264],
  ["jingubang", "cursor.ruyiJinguBang", "png", 368, 240],
];

export type SkinDefinition = {
  id: string;
  /** A translation key for built-in skins, the user's text for their own. */
  name: string;
  normal: string;
  left: string;
  right: string;
  thumbnail: string;
  /** Side of the square source images in pixels. */
  size: number;
  /** Hot spot in source pixels. */
  offset: { x: number; y: number };
};

export const BUILTIN_SKINS: readonly SkinDefinition[] = rows.map(([id, name, ext, x, y]) => ({
  id,
  name,
  normal: `/skins/${id}.${ext}`,
  left: `/skins/${id}_left.${ext}`,
  right: `/skins/${id}_right.${ext}`,
  thumbnail: `/skins/${id}_thumbnail.webp`,
  size: 2000,
  offset: { x, y },
}));

/** Ids of the built-in overlay skins. */
export const builtinOverlaySkinIds: readonly string[] = BUILTIN_SKINS.map((s) => s.id);

export function findBuiltinSkin(id: string): SkinDefinition | undefined {
  return BUILTIN_SKINS.find((s) => s.id === id);
}

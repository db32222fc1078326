/** Ids of the built-in overlay skins (the skin catalog lists them with their images). */
export const builtinOverlaySkinIds: readonly string[] = ["dashubiao", "shou", "gangbi", "jiaobian", "qianbi", "fenbi"];

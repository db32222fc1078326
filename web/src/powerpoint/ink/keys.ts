import { md5Hex } from "../../shell/md5";

/** The older local-storage store's key prefix, which is also the cache's. */
export const LEGACY_PREFIX = "powerpoint.annotations.v1.";

/** The store's name for a presentation: MD5 of its document key. */
export function documentIdOf(documentKey: string): string {
  return md5Hex(documentKey);
}

/** One slide's key in the cache and in the older local-storage store. */
export function cacheKeyOf(documentKey: string, slideId: number): string {
  return LEGACY_PREFIX + md5Hex(JSON.stringify([documentKey, slideId]));
}

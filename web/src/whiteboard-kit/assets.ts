import { getAssetUrls } from "@tldraw/assets/selfHosted";

/**
 * Where the whiteboard kit finds its fonts, icons and translations: our own copies under
 * /tldraw (the build copies them there), so the kit never fetches them from the network.
 * Only the drawing pages import this.
 */
export const whiteboardKitAssetUrls = getAssetUrls({ baseUrl: "/tldraw" });

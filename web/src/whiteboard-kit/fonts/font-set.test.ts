import { describe, expect, it, vi } from "vitest";
import { createKitFontSet, type FaceLoader } from "./font-set";

const urls = { draw: "/f/draw.woff2", sans: "/f/sans.woff2", serif: "/f/serif.woff2", mono: "/f/mono.woff2" };

/** A face loader whose loads the test settles by hand. */
function manualLoader() {
  const pending = new Map<string, { resolve: () => void; reject: (e: unknown) => void }>();
  const calls: string[] = [];
  const load: FaceLoader = (family, url) =>
    new Promise<void>((resolve, reject) => {
      calls.push(`${family} ${url}`);
      pending.set(family, { resolve, reject });
    });
  return { load, calls, settle: (family: string) => pending.get(family)!, };
}

describe("the kit's font set", () => {
  it("fetches a font once however often it is asked, and tells each listener when it is in", async () => {
    const loader = manualLoader();
    const set = createKitFontSet(urls, loader.load, () => {});
    const heard: string[] = [];
    set.onArrive((f) => heard.push(f));
    const first = set.request("sans");
    const second = set.request("sans");
    expect(loader.calls).toEqual(["tldraw_sans /f/sans.woff2"]);
    expect(set.isLoaded("sans")).toBe(false);
    loader.settle("tldraw_sans").resolve();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(set.isLoaded("sans")).toBe(true);
    await set.request("sans");
    expect(loader.calls).toHaveLength(1);
    expect(heard).toEqual(["sans"]);
  });

  it("a font that fails is warned of once, never fetched again, and no listener hears of it", async () => {
    const loader = manualLoader();
    const warn = vi.fn();
    const set = createKitFontSet(urls, loader.load, warn);
    const heard: string[] = [];
    set.onArrive((f) => heard.push(f));
    const asked = set.request("serif");
    loader.settle("tldraw_serif").reject(new Error("404"));
    expect(await asked).toBe(false);
    expect(await set.request("serif")).toBe(false);
    expect(loader.calls).toEqual(["tldraw_serif /f/serif.woff2"]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toContain("/f/serif.woff2");
    expect(set.isLoaded("serif")).toBe(false);
    expect(heard).toEqual([]);
  });

  it("an unsubscribed listener hears nothing more", async () => {
    const loader = manualLoader();
    const set = createKitFontSet(urls, loader.load, () => {});
    const heard: string[] = [];
    const stop = set.onArrive((f) => heard.push(f));
    stop();
    const asked = set.request("mono");
    loader.settle("tldraw_mono").resolve();
    await asked;
    expect(heard).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import type { NativePack } from "../../shell/skin-store";
import { createNativeGuard, NATIVE_BUSY, sortNativePacks } from "./skin-page-logic";

const pack = (id: string, builtin: boolean, name = id): NativePack => ({
  id,
  name,
  builtin,
  thumbnail: "",
  skin: {
    encrypted: false,
    normal: id,
    left: "",
    right: "",
    offset_x: 0,
    offset_y: 0,
    size: 32,
  },
});

describe("native pack list order", () => {
  it("puts user packs first as received, built-in packs at their skin's place, unknown built-ins last", () => {
    const listed = [
      pack("unknown", true, "cursor.nothingLikeThis"),
      pack("shou", true, "cursor.hand"),
      pack("mine-b", false, "B"),
      pack("jingubang", true, "cursor.ruyiJinguBang"),
      pack("jiaobian", true, "cursor.pointer"),
      pack("mine-a", false, "A"),
    ];
    expect(sortNativePacks(listed).map((p) => p.id)).toEqual(["mine-b", "mine-a", "shou", "jiaobian", "jingubang", "unknown"]);
  });
});

describe("native operation guard", () => {
  it("refuses a second change while one runs, and frees itself after a failure", async () => {
    const states: boolean[] = [];
    const guard = createNativeGuard((busy) => states.push(busy));
    let finish!: () => void;
    const first = guard.run(() => new Promise<void>((r) => (finish = r)));
    await expect(guard.run(async () => "second")).rejects.toThrow(NATIVE_BUSY);
    finish();
    await first;
    await expect(guard.run(async () => Promise.reject(new Error("pipe")))).rejects.toThrow("pipe");
    expect(await guard.run(async () => "third")).toBe("third");
    expect(states).toEqual([true, false, true, false, true, false]);
  });
});

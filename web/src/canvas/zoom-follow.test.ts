import { describe, expect, it, vi } from "vitest";
import type { Camera } from "./camera";
import { ZoomFollower } from "./zoom-follow";

const view = { scale: 2, sourceX: 480, sourceY: 270, canvasX: 0, canvasY: 0, monitorX: 0, monitorY: 0, pixelRatio: 1 };
const state = (revision: number, v: typeof view | null = view, clearInk = false, sessionId = 9) => ({ sessionId, revision, view: v, clearInk });

function harness(options: { clear?: () => Promise<void>; ack?: () => Promise<unknown> } = {}) {
  let camera: Camera = { x: 0, y: 0, z: 1 };
  let page = "page:1";
  const calls: Array<[string, unknown]> = [];
  const logs: Array<[string, Record<string, unknown>]> = [];
  const events: string[] = [];
  const follower = new ZoomFollower({
    getCamera: () => camera,
    setCamera: (c) => (camera = c),
    pageId: () => page,
    clearPage: options.clear ?? (async () => void events.push("clear")),
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === "screenzoom_canvas_ready" && options.ack) return options.ack();
      return null;
    },
    log: (label, fields) => logs.push([label, fields]),
    leavePen: async () => void events.push("leave"),
    releaseMount: (id) => void events.push(`release ${id}`),
    now: () => 0,
  });
  return {
    follower,
    calls,
    logs,
    events,
    camera: () => camera,
    turnPage: () => (page = "page:2"),
    labels: () => logs.map(([l]) => l),
    acks: () => calls.filter(([c]) => c === "screenzoom_canvas_ready").map(([, a]) => a),
  };
}

describe("following the zoom's camera", () => {
  it("sets the camera from the remembered one for every view, and logs only the first revision", async () => {
    const h = harness();
    h.follower.push(state(1));
    await h.follower.whenIdle();
    expect(h.camera()).toEqual({ x: -480, y: -270, z: 2 });
    expect(h.follower.active).toBe(true);
    h.follower.push(state(2, { ...view, scale: 4, sourceX: 0, sourceY: 0 }));
    await h.follower.whenIdle();
    // From the remembered camera (z 1), not from the last zoomed one.
    expect(h.camera()).toEqual({ x: 0, y: 0, z: 4 });
    expect(h.acks()).toEqual([
      { sessionId: 9, revision: 1, active: true },
      { sessionId: 9, revision: 2, active: true },
    ]);
    expect(h.labels()).toEqual(["camera-sync-start", "camera-sync-acknowledged"]);
    expect(h.logs[0]![1]).toEqual({ sessionId: 9, revision: 1, active: true, clearInk: false });
  });

  it("at the zoom's end clears the ink once per session, restores, acknowledges, leaves the pen and releases the mount", async () => {
    const h = harness();
    h.follower.push(state(1));
    h.follower.push(state(3, null, true));
    await h.follower.whenIdle();
    expect(h.camera()).toEqual({ x: 0, y: 0, z: 1 });
    expect(h.follower.active).toBe(false);
    expect(h.events).toEqual(["clear", "leave", "release 9"]);
    expect(h.acks().at(-1)).toEqual({ sessionId: 9, revision: 3, active: false });
    expect(h.labels()).toEqual(["camera-sync-start", "camera-sync-acknowledged", "camera-sync-start", "camera-sync-acknowledged"]);

    // The same session again: no second clear, no leaving.
    h.follower.push(state(1));
    await h.follower.whenIdle();
    h.follower.push(state(4, null, true));
    await h.follower.whenIdle();
    expect(h.events).toEqual(["clear", "leave", "release 9", "release 9"]);
  });

  it("a restore without clearInk keeps the ink and the pen", async () => {
    const h = harness();
    h.follower.push(state(1));
    await h.follower.whenIdle();
    h.follower.push(state(2, null, false));
    await h.follower.whenIdle();
    expect(h.events).toEqual(["release 9"]);
  });

  it("a failed ink clear is logged and the pen is not left", async () => {
    const h = harness({ clear: () => Promise.reject(new Error("locked")) });
    h.follower.push(state(1));
    await h.follower.whenIdle();
    h.follower.push(state(2, null, true));
    await h.follower.whenIdle();
    expect(h.labels()).toContain("ink-clear-failed");
    expect(h.events).toEqual(["release 9"]);
    expect(h.acks().at(-1)).toEqual({ sessionId: 9, revision: 2, active: false });
  });

  it("a newer state supersedes one still waiting, which is never acknowledged", async () => {
    let release!: () => void;
    const first = new Promise<void>((done) => (release = done));
    let n = 0;
    const h = harness({ ack: () => (n++ === 0 ? first : Promise.resolve(null)) });
    h.follower.push(state(1));
    h.follower.push(state(2));
    h.follower.push(state(3, { ...view, scale: 3 }));
    release();
    await h.follower.whenIdle();
    expect(h.acks().map((a) => (a as { revision: number }).revision)).toEqual([1, 3]);
    expect(h.camera().z).toBe(3);
  });

  it("an invalid view fails: the camera is restored and the zoom closed without arguments", async () => {
    const h = harness();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    h.follower.push(state(1));
    await h.follower.whenIdle();
    h.follower.push(state(2, { ...view, scale: 0.5 }));
    await h.follower.whenIdle();
    error.mockRestore();
    expect(h.labels()).toContain("camera-sync-failed");
    expect(h.logs.find(([l]) => l === "camera-sync-failed")![1]).toMatchObject({ error: "INVALID_SCREENZOOM_VIEW" });
    expect(h.camera()).toEqual({ x: 0, y: 0, z: 1 });
    expect(h.calls.at(-1)).toEqual(["screenzoom_close", undefined]);
    expect(h.acks()).toHaveLength(1);
  });

  it("does not put a camera of another page back", async () => {
    const h = harness();
    h.follower.push(state(1));
    await h.follower.whenIdle();
    h.turnPage();
    h.follower.restore();
    expect(h.camera()).toEqual({ x: -480, y: -270, z: 2 });
    expect(h.follower.active).toBe(false);
  });

  it("Escape closes the zoom with its ink only while the camera is active", async () => {
    const h = harness();
    expect(h.follower.escape()).toBe(false);
    h.follower.push(state(1));
    await h.follower.whenIdle();
    expect(h.follower.escape()).toBe(true);
    expect(h.calls.at(-1)).toEqual(["screenzoom_close", { clearInk: true }]);
  });

  it("sends the wheel's steps for the followed session", async () => {
    const h = harness();
    h.follower.push(state(1));
    await h.follower.whenIdle();
    [20, 10, 30, -250].forEach((px) => h.follower.wheelPixels(px));
    await Promise.resolve();
    expect(h.calls.filter(([c]) => c === "screenzoom_canvas_wheel").map(([, a]) => a)).toEqual([
      { sessionId: 9, steps: -1 },
      { sessionId: 9, steps: 2 },
    ]);
  });

  it("disposing while following restores the camera, closes the zoom and answers nothing more", async () => {
    const h = harness();
    h.follower.push(state(1));
    await h.follower.whenIdle();
    h.follower.dispose();
    h.follower.push(state(2));
    await h.follower.whenIdle();
    expect(h.camera()).toEqual({ x: 0, y: 0, z: 1 });
    expect(h.calls.at(-1)).toEqual(["screenzoom_close", undefined]);
    expect(h.logs.at(-1)).toEqual(["editor-disposed", { sessionId: 9, active: true }]);
    expect(h.acks()).toHaveLength(1);
  });
});

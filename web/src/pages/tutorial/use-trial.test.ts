// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TrialRequest } from "../../shell/command-types";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { followTrial, type TrialView } from "./use-trial";

afterEach(() => {
  resetIpcForTests();
  vi.restoreAllMocks();
});

const trial = (requestId: number, tool = "draw"): TrialRequest => ({ sessionId: 3, requestId, tool, geo: null, background: null, style: null });

/** A bridge whose `onboarding_trial_state` answers are released by hand, in any order. */
function pendingAnswers() {
  const waiting: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const bridge = installMockBridge(
    { answers: { onboarding_trial_state: () => new Promise((resolve, reject) => waiting.push({ resolve, reject })) } },
    {},
  );
  useTransport(mockTransport(bridge as never));
  return { bridge, waiting };
}

const settle = () => new Promise((r) => setTimeout(r, 10));

describe("following the try-out", () => {
  it("starts empty and not ready, then takes the first answer", async () => {
    const { waiting } = pendingAnswers();
    const views: TrialView[] = [];
    const follow = followTrial((v) => views.push(v), new EventTarget() as never);
    await settle();
    expect(views).toEqual([]);
    waiting[0]!.resolve(trial(1));
    await settle();
    expect(views).toEqual([{ trial: trial(1), ready: true }]);
    follow.stop();
  });

  it("keeps only the newest read's answer when answers arrive out of order", async () => {
    const { bridge, waiting } = pendingAnswers();
    const views: TrialView[] = [];
    const focus = new EventTarget();
    const follow = followTrial((v) => views.push(v), focus as never);
    await settle();
    bridge.emit("onboarding-trial-changed", null);
    await settle();
    focus.dispatchEvent(new Event("focus"));
    await settle();
    expect(waiting).toHaveLength(3);
    waiting[2]!.resolve(trial(3, "arrow"));
    await settle();
    waiting[0]!.resolve(trial(1));
    waiting[1]!.resolve(null);
    await settle();
    expect(views).toEqual([{ trial: trial(3, "arrow"), ready: true }]);
    follow.stop();
  });

  it("a failed newest read keeps the try-out, is not ready, and logs", async () => {
    const { bridge, waiting } = pendingAnswers();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const views: TrialView[] = [];
    const follow = followTrial((v) => views.push(v), new EventTarget() as never);
    await settle();
    waiting[0]!.resolve(trial(1));
    await settle();
    bridge.emit("onboarding-trial-changed", null);
    await settle();
    waiting[1]!.reject("gone");
    await settle();
    expect(views.at(-1)).toEqual({ trial: trial(1), ready: false });
    expect(error).toHaveBeenCalledWith("读取新手引导体验状态失败", "gone");
    follow.stop();
  });

  it("stops reading on focus and drops late answers once stopped", async () => {
    const { waiting } = pendingAnswers();
    const views: TrialView[] = [];
    const focus = new EventTarget();
    const follow = followTrial((v) => views.push(v), focus as never);
    await settle();
    follow.stop();
    focus.dispatchEvent(new Event("focus"));
    waiting[0]!.resolve(trial(1));
    await settle();
    expect(waiting).toHaveLength(1);
    expect(views).toEqual([]);
  });
});

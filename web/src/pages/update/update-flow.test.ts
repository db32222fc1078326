// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { POLICY_DEADLINE_MS, UpdateFlow, type DownloadEvent, type PolicyAnswer, type UpdateInfo, type UpdatePort } from "./update-flow";

const update: UpdateInfo = { rid: 7, currentVersion: "2.5.5", version: "2.6.0", body: "**Fixes**" };

type FakeOptions = {
  found?: UpdateInfo | null;
  check?: () => Promise<UpdateInfo | null>;
  fetchPolicy?: (signal: AbortSignal) => Promise<PolicyAnswer>;
  policy?: { status: number; body?: unknown };
  download?: (onEvent: (e: DownloadEvent) => void) => Promise<void>;
  prepare?: () => Promise<void>;
  install?: () => Promise<void>;
  restart?: () => Promise<void>;
};

/** A port that records every call in order and answers as told. */
function fakePort(options: FakeOptions = {}) {
  const calls: string[] = [];
  const logs: string[] = [];
  let cancelledNow = () => {};
  const cancelled = new Promise<void>((done) => (cancelledNow = done));
  const port: UpdatePort = {
    check: async () => {
      calls.push("check");
      if (options.check) return options.check();
      return options.found === undefined ? update : options.found;
    },
    download: async (_, onEvent) => {
      calls.push("download");
      await (options.download ?? (async () => {}))(onEvent);
    },
    install: async () => {
      calls.push("install");
      await (options.install ?? (async () => {}))();
    },
    release: async () => {
      calls.push("release");
      throw "Command plugin:resources|close not allowed by ACL";
    },
    fetchPolicy: async (signal): Promise<PolicyAnswer> => {
      calls.push("policy");
      if (options.fetchPolicy) return options.fetchPolicy(signal);
      const { status, body } = options.policy ?? { status: 200, body: { min_version: "2.5.5" } };
      return { ok: status >= 200 && status < 300, status, json: async () => body };
    },
    closeWindows: async () => void calls.push("closeWindows"),
    prepareUpdate: async () => {
      calls.push("prepare");
      await (options.prepare ?? (async () => {}))();
    },
    restart: async () => {
      calls.push("restart");
      await (options.restart ?? (async () => {}))();
    },
    closeSelf: async () => void calls.push("closeSelf"),
    cancel: async () => {
      calls.push("cancel");
      cancelledNow();
    },
    log: (level, line) => logs.push(`${level}: ${line}`),
  };
  return { port, calls, logs, cancelled };
}

/** Settles once the flow's state matches. */
function stateMatching(flow: UpdateFlow, test: (s: ReturnType<UpdateFlow["snapshot"]>) => boolean): Promise<void> {
  return new Promise((done) => {
    if (test(flow.snapshot())) return done();
    const stop = flow.subscribe(() => {
      if (test(flow.snapshot())) {
        stop();
        done();
      }
    });
  });
}

const refusal = (reason: string) => ({ kind: "updateDownload", reason, message: `refused: ${reason}` });

const launchFailure = (code: number | null) => ({ kind: "windowsInstallerLaunch", code, message: `Failed to start the Windows installer: ${code}` });

describe("the check", () => {
  it("closes the window when there is no update, and shows nothing else", async () => {
    const { port, calls } = fakePort({ found: null });
    const flow = new UpdateFlow(port);
    await flow.check();
    expect(calls).toEqual(["check", "closeSelf"]);
    expect(flow.snapshot()).toMatchObject({ status: "checking", closing: true, error: null });
  });

  it.each([
    ["a policy answering 404", { status: 404 }, "update check failed: Update policy request failed (404)"],
    ["a policy without min_version", { status: 200, body: { version: "2.6.0" } }, "update check failed: Update policy has no min_version"],
    ["an invalid min_version", { status: 200, body: { min_version: "soon" } }, "update check failed: Invalid Version: soon"],
  ])("fails on %s, asks to release the update and ignores the refusal", async (_, policy, line) => {
    const { port, calls, logs } = fakePort({ policy });
    const flow = new UpdateFlow(port);
    await flow.check();
    expect(calls).toEqual(["check", "policy", "release"]);
    expect(logs).toEqual([`error: ${line}`]);
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "checkFailed", newVersion: "" });
    // Retry runs the check again, since no update is held.
    await flow.run();
    expect(calls.slice(3)).toEqual(["check", "policy", "release"]);
  });

  it.each([
    ["2.5.5", false, ["check", "policy"]],
    ["2.6.0", true, ["check", "policy", "closeWindows"]],
  ])("min_version %s: mandatory %s", async (min, mandatory, expected) => {
    const { port, calls } = fakePort({ policy: { status: 200, body: { min_version: min } } });
    const flow = new UpdateFlow(port);
    await flow.check();
    expect(calls).toEqual(expected);
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: null, mandatory, newVersion: "2.6.0", notes: "<p><strong>Fixes</strong></p>\n" });
  });

  it("starts once while a check is on its way", async () => {
    const { port, calls } = fakePort();
    const flow = new UpdateFlow(port);
    await Promise.all([flow.check(), flow.check(), flow.run()]);
    expect(calls.filter((c) => c === "check")).toHaveLength(1);
  });
});

async function readyFlow(options: FakeOptions) {
  const fake = fakePort(options);
  const flow = new UpdateFlow(fake.port);
  await flow.check();
  fake.calls.length = 0;
  return { ...fake, flow };
}

describe("the update run", () => {
  it("downloads with progress, saves the settings, then installs", async () => {
    const seen: Array<[string, number, number]> = [];
    const { flow, calls, logs } = await readyFlow({
      download: async (onEvent) => {
        onEvent({ event: "Started", data: { contentLength: 1000 } });
        onEvent({ event: "Progress", data: { chunkLength: 300 } });
        onEvent({ event: "Progress", data: { chunkLength: 700 } });
        onEvent({ event: "Finished" });
      },
    });
    flow.subscribe(() => seen.push([flow.snapshot().status, flow.snapshot().received, flow.snapshot().total]));
    await flow.run();
    expect(calls).toEqual(["download", "prepare", "install"]);
    expect(seen).toContainEqual(["downloading", 300, 1000]);
    expect(seen).toContainEqual(["downloading", 1000, 1000]);
    expect(seen.map((s) => s[0])).toEqual(expect.arrayContaining(["preparing", "installing"]));
    expect(logs).toEqual(["info: update 2.5.5 -> 2.6.0 download verified"]);
  });

  it("a download without a content length keeps the total at 0", async () => {
    let during: unknown;
    const { flow } = await readyFlow({
      download: async (onEvent) => {
        onEvent({ event: "Started", data: { contentLength: null } });
        onEvent({ event: "Progress", data: { chunkLength: 300 } });
        during = { ...flow.snapshot() };
      },
    });
    await flow.run();
    expect(during).toMatchObject({ status: "downloading", total: 0, received: 300 });
  });

  it("a failed download shows downloadFailed and the next run downloads again", async () => {
    let attempts = 0;
    const { flow, calls, logs } = await readyFlow({
      download: async () => {
        if (++attempts === 1) throw "signature mismatch";
      },
    });
    await flow.run();
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "downloadFailed" });
    expect(logs).toEqual(["error: update 2.5.5 -> 2.6.0 downloadFailed: signature mismatch"]);
    await flow.run();
    expect(calls).toEqual(["download", "download", "prepare", "install"]);
  });

  it("a refused save shows prepareFailed; the retry starts at the save with the bytes already downloaded", async () => {
    let attempts = 0;
    const { flow, calls } = await readyFlow({
      prepare: async () => {
        if (++attempts === 1) throw "store error";
      },
    });
    await flow.run();
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "prepareFailed" });
    await flow.run();
    expect(calls).toEqual(["download", "prepare", "prepare", "install"]);
    expect(flow.snapshot().error).toBeNull();
  });

  it("a refused elevation prompt (1223) shows installFailed, never restarts, and the retry installs without downloading", async () => {
    const { flow, calls, logs } = await readyFlow({ install: async () => Promise.reject(launchFailure(1223)) });
    await flow.run();
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "installFailed" });
    await flow.run();
    expect(calls).toEqual(["download", "prepare", "install", "prepare", "install"]);
    expect(logs.at(-1)).toBe("error: update 2.5.5 -> 2.6.0 installFailed: Failed to start the Windows installer: 1223");
  });

  it("another installer start failure restarts the program once and stays in restarting", async () => {
    const { flow, calls, logs } = await readyFlow({ install: async () => Promise.reject(launchFailure(2)) });
    await flow.run();
    expect(calls).toEqual(["download", "prepare", "install", "restart"]);
    expect(flow.snapshot()).toMatchObject({ status: "restarting", error: "installFailed" });
    expect(logs.at(-1)).toBe("error: update 2.5.5 -> 2.6.0 installFailed: Failed to start the Windows installer: 2. Restarting the current client.");
    // Busy until the program goes: the button does nothing.
    await flow.run();
    expect(calls).toHaveLength(4);
  });

  it("a failed restart shows restartFailed, and a later failure never restarts again", async () => {
    const { flow, calls, logs } = await readyFlow({
      install: async () => Promise.reject(launchFailure(null)),
      restart: async () => Promise.reject("restarting is not available"),
    });
    await flow.run();
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "restartFailed" });
    expect(logs.at(-1)).toBe("error: update 2.5.5 -> 2.6.0 restart failed: restarting is not available");
    await flow.run();
    expect(calls).toEqual(["download", "prepare", "install", "restart", "prepare", "install"]);
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "installFailed" });
  });

  it("an install failure that is not about starting the installer does not restart", async () => {
    const { flow, calls } = await readyFlow({ install: async () => Promise.reject("the update has not been downloaded yet") });
    await flow.run();
    expect(calls).toEqual(["download", "prepare", "install"]);
    expect(flow.snapshot().error).toBe("installFailed");
  });

  it("a throwing log line changes nothing", async () => {
    const fake = fakePort({ policy: { status: 500 } });
    fake.port.log = () => {
      throw new Error("log refused");
    };
    const flow = new UpdateFlow(fake.port);
    await flow.check();
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "checkFailed" });
  });
});

describe("a transfer that does not end by itself", () => {
  it("Cancel during a download asks the native side to stop, shows cancelled and hands nothing over", async () => {
    let cancelledRun!: Promise<void>;
    const fake = await readyFlow({
      download: async (onEvent) => {
        onEvent({ event: "Started", data: { contentLength: 1000 } });
        await cancelledRun;
        throw refusal("cancelled");
      },
    });
    cancelledRun = fake.cancelled;
    const running = fake.flow.run();
    await stateMatching(fake.flow, (s) => s.status === "downloading" && s.total === 1000);
    await fake.flow.cancel();
    await running;
    expect(fake.calls).toEqual(["download", "cancel"]);
    expect(fake.flow.snapshot()).toMatchObject({ status: "ready", error: "cancelled", reason: null });
  });

  it("Cancel while the policy is asked aborts that request and the check ends as cancelled", async () => {
    const fake = fakePort({
      fetchPolicy: (signal) =>
        new Promise((_, refuse) => signal.addEventListener("abort", () => refuse(new DOMException("aborted", "AbortError")))),
    });
    const flow = new UpdateFlow(fake.port);
    const checking = flow.check();
    await vi.waitFor(() => expect(fake.calls).toContain("policy"));
    await flow.cancel();
    await checking;
    expect(fake.calls).toEqual(["check", "policy", "cancel", "release"]);
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "cancelled" });
  });

  it("a policy server that never answers ends the check as too slow at the deadline", async () => {
    vi.useFakeTimers();
    try {
      const fake = fakePort({
        fetchPolicy: (signal) => new Promise((_, refuse) => signal.addEventListener("abort", () => refuse(signal.reason))),
      });
      const flow = new UpdateFlow(fake.port);
      const checking = flow.check();
      await vi.waitFor(() => expect(fake.calls).toContain("policy"));
      await vi.advanceTimersByTimeAsync(POLICY_DEADLINE_MS);
      await checking;
      expect(flow.snapshot()).toMatchObject({ status: "ready", error: "checkFailed", reason: "tooSlow" });
    } finally {
      vi.useRealTimers();
    }
  });

  it("a native check that ran out of time or was cancelled says so", async () => {
    for (const [text, expected] of [
      ["timed out: https://h/latest.json took longer than 80 s", { error: "checkFailed", reason: "tooSlow" }],
      ["cancelled: https://h/latest.json", { error: "cancelled", reason: null }],
      ["https://h/latest.json answered HTTP 500", { error: "checkFailed", reason: null }],
    ] as const) {
      const flow = new UpdateFlow(fakePort({ check: () => Promise.reject(text) }).port);
      await flow.check();
      expect(flow.snapshot(), text).toMatchObject({ status: "ready", ...expected });
    }
  });

  it.each([
    ["signature", "signature"],
    ["size", "size"],
    ["interrupted", "interrupted"],
    ["redirected", "redirected"],
    ["tooSlow", "tooSlow"],
    ["other", null],
  ])("a download refused for %s shows downloadFailed with that reason", async (reason, shown) => {
    const { flow, calls } = await readyFlow({ download: async () => Promise.reject(refusal(reason)) });
    await flow.run();
    expect(flow.snapshot()).toMatchObject({ status: "ready", error: "downloadFailed", reason: shown });
    expect(calls).toEqual(["download"]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { installerChannelOf, nativeReportPort, newInstallationId, reportInstallation, resolveChannel, type ReportPort, type ReportStore } from "./install-report";

describe("channel resolution", () => {
  it.each([
    ["the installer's file wins when valid", "baidu\n", "normal", "normal", "baidu"],
    ["the installer's file with spaces around it", "  normal \r\n", "normal", "baidu", "normal"],
    ["a baidu build comes next", null, "baidu", "normal", "baidu"],
    ["an invalid file is as no file (stored kept)", "other", "normal", "baidu", "baidu"],
    ["a valid stored channel", null, "normal", "baidu", "baidu"],
    ["an invalid stored channel falls back to the build's", null, "normal", "weird", "normal"],
    ["a stored number falls back to the build's", null, "normal", 3, "normal"],
    ["an invalid build channel reads as normal", null, "bogus", undefined, "normal"],
    ["a different case is not a channel", "Baidu", "normal", undefined, "normal"],
  ])("%s", (_, file, build, stored, expected) => {
    expect(resolveChannel(installerChannelOf(file as string | null), build as string, stored)).toBe(expected);
  });
});

describe("newInstallationId", () => {
  it("is a version 4 UUID where the page has a generator", () => {
    expect(newInstallationId(globalThis.crypto)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("is the time, a dash and base-36 digits without one", () => {
    vi.spyOn(Date, "now").mockReturnValue(1765843200000);
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    expect(newInstallationId({})).toBe("1765843200000-i");
  });

  afterEach(() => vi.restoreAllMocks());
});

/** A store that works as the shared native one does: reload reads what the last save wrote. */
function fakeStore(onDisk: Record<string, unknown>) {
  const events: string[] = [];
  let memory: Record<string, unknown> = { ...onDisk };
  const store: ReportStore = {
    get: async (key) => memory[key],
    set: async (key, value) => {
      events.push(`set ${key}`);
      memory[key] = value;
    },
    save: async () => {
      events.push("save");
      for (const k of Object.keys(onDisk)) delete onDisk[k];
      Object.assign(onDisk, memory);
    },
    reload: async () => {
      events.push("reload");
      memory = { ...onDisk };
    },
  };
  return { store, events };
}

type PortOptions = { api?: string; file?: string | null | Error; build?: string; onDisk?: Record<string, unknown> };

function fakePort(options: PortOptions = {}) {
  const onDisk = options.onDisk ?? {};
  const { store, events } = fakeStore(onDisk);
  const posts: Array<{ url: string; body: string }> = [];
  let ids = 0;
  let tail = Promise.resolve();
  const port: ReportPort = {
    apiOrigin: async () => options.api ?? "http://127.0.0.1:47613",
    buildChannel: options.build ?? "normal",
    readInstallerFile: async () => {
      if (options.file instanceof Error) throw options.file;
      return options.file ?? null;
    },
    openStore: async () => store,
    // One holder at a time, in the order asked, as a Web Lock grants it.
    exclusive: <T,>(work: () => Promise<T>) => {
      const run = tail.then(work);
      tail = run.then(
        () => {},
        () => {},
      );
      return run;
    },
    newId: () => `id-${++ids}`,
    post: async (url, body) => void posts.push({ url, body }),
  };
  return { port, posts, events, onDisk };
}

describe("reportInstallation", () => {
  it("at a first start stores normal and a new id, and posts them with an empty version", async () => {
    const { port, posts, events, onDisk } = fakePort();
    await reportInstallation(port);
    expect(onDisk).toEqual({ installChannel: "normal", installationId: "id-1" });
    expect(events).toEqual(["reload", "set installChannel", "set installationId", "save"]);
    expect(posts).toEqual([
      { url: "http://127.0.0.1:47613/v1/installations", body: '{"channel":"normal","installationId":"id-1","appVersion":"","platform":"windows"}' },
    ]);
  });

  it.each([
    ["an empty string", ""],
    ["a number", 42],
    ["null", null],
  ])("replaces an installationId stored as %s and saves it", async (_, stored) => {
    const { port, onDisk } = fakePort({ onDisk: { installChannel: "normal", installationId: stored } });
    await reportInstallation(port);
    expect(onDisk.installationId).toBe("id-1");
  });

  it("keeps a stored id and writes the channel again", async () => {
    const { port, posts, events, onDisk } = fakePort({ file: "baidu\n", onDisk: { installChannel: "normal", installationId: "kept" } });
    await reportInstallation(port);
    expect(onDisk).toEqual({ installChannel: "baidu", installationId: "kept" });
    expect(events).toEqual(["reload", "set installChannel", "save"]);
    expect(JSON.parse(posts[0]!.body)).toEqual({ channel: "baidu", installationId: "kept", appVersion: "", platform: "windows" });
  });

  it("windows reporting together at a first start send and keep one id", async () => {
    const { port, posts, onDisk } = fakePort();
    await Promise.all([reportInstallation(port), reportInstallation(port), reportInstallation(port)]);
    const sent = posts.map((p) => JSON.parse(p.body).installationId);
    expect(sent).toEqual(["id-1", "id-1", "id-1"]);
    expect(onDisk.installationId).toBe("id-1");
  });

  it("an unreadable installer file is reported to the console and the report goes on", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { port, posts } = fakePort({ file: new Error("forbidden path") });
    await reportInstallation(port);
    expect(warn).toHaveBeenCalledWith("Failed to read installer distribution channel", expect.any(Error));
    expect(posts).toHaveLength(1);
  });

  it("a failed save ends the report before anything is sent", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { port, posts } = fakePort();
    const store = await port.openStore();
    store.save = async () => Promise.reject("cannot write distribution.json");
    await reportInstallation(port);
    expect(posts).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith("Failed to report installation", "cannot write distribution.json");
  });

  it("a network failure is only written to the console", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { port } = fakePort();
    port.post = async () => Promise.reject(new TypeError("Failed to fetch"));
    await expect(reportInstallation(port)).resolves.toBeNull();
    expect(warn).toHaveBeenCalledWith("Failed to report installation", expect.any(TypeError));
  });

  it.each([
    [201, true],
    [204, true],
    [404, false],
    [500, false],
  ])("the report's answer %i counts as sent: %s, and a refusal is logged with its status", async (status, sent) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.stubGlobal("fetch", async () => new Response(null, { status }));
    const { port } = fakePort();
    port.post = nativeReportPort.post;
    const body = await reportInstallation(port);
    expect(body !== null).toBe(sent);
    if (sent) expect(warn).not.toHaveBeenCalled();
    else expect(warn).toHaveBeenCalledWith("Failed to report installation", new Error(`the installation report answered HTTP ${status}`));
    vi.unstubAllGlobals();
  });

  it("a build without an API server sends nothing and leaves the store alone", async () => {
    const { port, posts, events } = fakePort({ api: "" });
    await reportInstallation(port);
    expect(posts).toHaveLength(0);
    expect(events).toHaveLength(0);
  });

  afterEach(() => vi.restoreAllMocks());
});

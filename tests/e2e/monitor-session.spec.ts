import { expect, test } from "@playwright/test";
import { spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  env,
  invokeFrom,
  openSettingsWindow,
  programOutput,
  recordEvents,
  recordedFrames,
  root,
  startDesktop,
  stopDesktop,
  wine,
  windows,
} from "./desktop-program";

// The monitor thread following a slide show of the fake presentation program under Wine: switched
// on from the settings page, it enters the show by itself, follows a page turn, leaves when the
// show ends and enters the next one. The pages see it all as "powerpoint-state" events.

const fakeDir = process.env.TAMBERLO_FAKE_DIR ?? join(root, "build/windows/tests/fakes/presentation/bin");
const fakeExe = join(fakeDir, "powerpnt.exe");
const controlsLabels = [
  "powerpoint_controls",
  "powerpoint_controls_bottomLeft",
  "powerpoint_controls_left",
  "powerpoint_controls_right",
  "powerpoint_end_show_button",
];

type State = Record<string, unknown> & { revision: number; connected: boolean; pageEpoch: number; slideIndex: number };

const toWindows = (path: string) => "Z:" + path.replace(/\//g, "\\");

// The fake's control port: one JSON line out, one JSON line back.
class FakeControl {
  private buffer = "";
  private waiting: ((reply: Record<string, unknown>) => void)[] = [];
  constructor(private socket: Socket) {
    socket.setEncoding("utf8");
    socket.on("data", (chunk: string) => {
      this.buffer += chunk;
      let end: number;
      while ((end = this.buffer.indexOf("\n")) >= 0) {
        const line = this.buffer.slice(0, end);
        this.buffer = this.buffer.slice(end + 1);
        this.waiting.shift()?.(JSON.parse(line));
      }
    });
  }
  static open(port: number): Promise<FakeControl> {
    return new Promise((done, fail) => {
      const socket = connect(port, "127.0.0.1", () => done(new FakeControl(socket)));
      socket.once("error", fail);
    });
  }
  async must(request: Record<string, unknown>): Promise<Record<string, unknown>> {
    const reply = await new Promise<Record<string, unknown>>((done) => {
      this.waiting.push(done);
      this.socket.write(JSON.stringify(request) + "\n");
    });
    expect(reply.ok, `${JSON.stringify(request)}: ${JSON.stringify(reply)}`).not.toBe(false);
    return reply;
  }
  close() {
    this.socket.destroy();
  }
}

const slides = Array.from({ length: 12 }, (_, i) => ({ id: 256 + i, colour: [20 * i, 200 - 10 * i, 90] }));
const deck = { op: "deck", key: "talk", slides, name: "Talk.pptx", path: "C:\\Decks", full_name: "C:\\Decks\\Talk.pptx" };

let fake: ChildProcess | undefined;
let control: FakeControl | undefined;
let scratch = "";

async function startFake(): Promise<FakeControl> {
  const registered = spawnSync(join(root, "scripts/wine-run"), [fakeExe, "--register", "PowerPoint.Application"], {
    env,
    encoding: "utf8",
    timeout: 60_000,
  });
  expect(registered.status, registered.stdout + registered.stderr).toBe(0);
  scratch = mkdtempSync(join(tmpdir(), "tamberlo-monitor-session-"));
  const setup = join(scratch, "setup.jsonl");
  const controlFile = join(scratch, "control.json");
  writeFileSync(
    setup,
    [
      { op: "presenter" },
      { op: "register_active", object: "app", progid: "PowerPoint.Application" },
      deck,
      { op: "show", deck: "talk" },
    ]
      .map((line) => JSON.stringify(line))
      .join("\n") + "\n",
  );
  fake = wine([fakeExe, "--control-file", toWindows(controlFile), "--setup", toWindows(setup)]);
  await expect.poll(() => existsSync(controlFile), { timeout: 60_000 }).toBe(true);
  const { port } = JSON.parse(readFileSync(controlFile, "utf8")) as { port: number };
  return FakeControl.open(port);
}

test.beforeAll(async () => {
  test.setTimeout(240_000);
  await startDesktop();
  control = await startFake();
});

test.afterAll(async () => {
  try {
    await control?.must({ op: "quit" });
  } catch {
    // already gone
  }
  control?.close();
  if (fake?.pid) {
    try {
      process.kill(-fake.pid);
    } catch {
      // already gone
    }
  }
  stopDesktop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test("entered automatically on slide 1 of 12, a turn raises the epoch, the end leaves and a new show is entered", async ({ page }) => {
  test.setTimeout(240_000);
  const settings = await openSettingsWindow();
  await page.goto(settings.url);
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  let id = 900;
  const invoke = (cmd: string, payload: unknown = {}) => invokeFrom(page, token, ++id, cmd, payload);
  await recordEvents(page, token);
  expect(await invoke("plugin:event|listen", { event: "powerpoint-state", handler: 1 })).toMatchObject({ ok: true });
  const states = async () =>
    (await recordedFrames(page, "powerpoint-state")).map((f) =>
      (typeof f.payload === "string" ? JSON.parse(f.payload) : f.payload) as State,
    );
  const last = async () => (await states()).at(-1);

  expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toMatchObject({ ok: true, value: null });
  await expect
    .poll(async () => {
      const s = await last();
      return s && { connected: s.connected, slideIndex: s.slideIndex, slideCount: s.slideCount };
    }, { timeout: 60_000 })
    .toEqual({ connected: true, slideIndex: 1, slideCount: 12 });
  const entered = (await last())!;
  expect(entered.pageEpoch).toBeGreaterThanOrEqual(1);
  expect(entered.documentKey).toBe("c:\\decks\\talk.pptx");
  expect(programOutput()).toContain("powerpoint.monitor entered slideshow automatically");
  const labels = (await windows()).map((w) => w.label);
  for (const label of controlsLabels) expect(labels).toContain(label);

  // The presenter turns the page in the presenting program.
  await control!.must({ op: "next" });
  await expect
    .poll(async () => {
      const s = await last();
      return s && { slideIndex: s.slideIndex, pageEpoch: s.pageEpoch, sessionId: s.sessionId };
    }, { timeout: 30_000 })
    .toEqual({ slideIndex: 2, pageEpoch: entered.pageEpoch + 1, sessionId: entered.sessionId });

  // The show ends: the default record, and the controls wait 120 s before they close.
  await control!.must({ op: "close_show" });
  await expect
    .poll(async () => {
      const s = await last();
      return s && { ...s, revision: 0 };
    }, { timeout: 30_000 })
    .toEqual({
      application: "powerPoint", revision: 0, connected: false, annotateOnEntry: false, sessionId: "", documentKey: "",
      persistent: false, presentationName: "", slideId: 0, pageEpoch: 0, slideIndex: 0, slideCount: 0, slideWidth: 0,
      slideHeight: 0, canvasViewport: null, endScreen: false, visible: false, error: null,
    });
  await expect.poll(() => programOutput().includes("powerpoint.controls idle timer started seconds=120"), { timeout: 10_000 }).toBe(true);

  // An ended show was not dismissed: the next one is entered again, in a session of its own.
  await control!.must({ op: "show", deck: "talk" });
  await expect
    .poll(async () => {
      const s = await last();
      return s && { connected: s.connected, slideIndex: s.slideIndex };
    }, { timeout: 60_000 })
    .toEqual({ connected: true, slideIndex: 1 });
  const again = (await last())!;
  expect(again.sessionId).not.toBe(entered.sessionId);
  expect(again.pageEpoch).toBeGreaterThan(entered.pageEpoch + 1);

  // Every state reached the page in rising revisions.
  const revisions = (await states()).map((s) => s.revision);
  for (let i = 1; i < revisions.length; ++i) expect(revisions[i]).toBeGreaterThan(revisions[i - 1]);
});

import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { existsSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import {
  devhost,
  documents,
  invokeFrom,
  openSettingsWindow,
  programOutput,
  recordEvents,
  recordedFrames,
  startDesktop,
  stopDesktop,
  windowOf,
  type Frame,
  type Reply,
} from "./desktop-program";
import { deck, startFake, slides, type FakeProgram } from "./fake-presentation";
import { grabScreen } from "./screen";

// A presentation session against the fake presentation program under Wine, with the canvas page's
// part played by a script in a tab that holds the canvas window's token: it reports its binding and
// answers the bridge's save and reset requests, while the settings page turns, resets, ends and
// leaves the show. Benchmark sizes: TAMBERLO_SESSION_BENCH_TURNS (page-ready to visible, default 10),
// TAMBERLO_SESSION_BENCH_ENDS (end of show, default 5).

type State = Record<string, unknown> & {
  revision: number;
  connected: boolean;
  sessionId: string;
  slideId: number;
  pageEpoch: number;
  slideIndex: number;
  visible: boolean;
};
type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;
// What the stand-in canvas saw and did, with the page's clock.
type Answered = { event: string; requestId: string; seenAt: number; answeredAt: number };

const turnsToMeasure = Number(process.env.TAMBERLO_SESSION_BENCH_TURNS ?? 10);
const endsToMeasure = Number(process.env.TAMBERLO_SESSION_BENCH_ENDS ?? 5);
// The program's de-duplication window of turn captures.
const turnCaptureGapMs = 300;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function figures(name: string, values: number[]): void {
  const sorted = [...values].sort((a, b) => a - b);
  const p90 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.9))];
  console.log(
    `figure ${name}: median ${median(values).toFixed(0)} ms, p90 ${p90.toFixed(0)} ms, max ${sorted.at(-1)!.toFixed(0)} ms over ${values.length}`,
  );
}

// The colour of one screen pixel, "r,g,b".
function pixel(file: string, x: number, y: number): string {
  const out = spawnSync("convert", [`${file}[1x1+${x}+${y}]`, "-depth", "8", "txt:-"], { encoding: "utf8" });
  const m = /\((\d+),(\d+),(\d+)/.exec(out.stdout);
  expect(m, out.stdout + out.stderr).not.toBeNull();
  return `${m![1]},${m![2]},${m![3]}`;
}

let program: FakeProgram | undefined;

test.describe.serial("presentation session", () => {
  let settings: Invoke;
  let canvas: Invoke;
  let settingsPage: Page;
  let canvasPage: Page;

  const states = async () =>
    (await recordedFrames(settingsPage, "powerpoint-state")).map(
      (f) => (typeof f.payload === "string" ? JSON.parse(f.payload) : f.payload) as State,
    );
  const last = async () => (await states()).at(-1);
  const canvasFrames = async (event: string) =>
    (await recordedFrames(canvasPage, event)).map(
      (f: Frame) => (typeof f.payload === "string" ? JSON.parse(f.payload) : f.payload) as Record<string, unknown>,
    );
  const pageOf = (s: State) => ({ sessionId: s.sessionId, slideId: s.slideId, pageEpoch: s.pageEpoch });
  const show = () => program!.control.must({ op: "show_info" });

  // Pictures of annotated slides: the document the stand-in canvas names, where its pictures go.
  const documentId = "00112233445566778899aabbccddeeff";
  const folder = join(documents, "PPT标注截图", `PPT-${deck.name}-${documentId}`);
  const saved = () => programOutput().split("\n").filter((l) => l.includes("powerpoint.screenshot saved: ")).length;
  const skipped = () =>
    programOutput().split("\n").filter((l) => l.includes("powerpoint.screenshot skipped_unchanged_or_pending")).length;
  // Binds the current page as the canvas page does and hints its ink; answers the page's state.
  const bindWithInk = async (inkRevision: string) => {
    // The newest state, once the bridge takes the canvas's binding for it (a show that has just
    // started may still be moving to its first page).
    let s = (await last())!;
    await expect
      .poll(async () => {
        s = (await last())!;
        const bound = (await canvas("powerpoint_canvas_ready", pageOf(s))).value;
        return bound === true && (await canvas("powerpoint_page_ready", pageOf(s))).value;
      }, { timeout: 30_000 })
      .toBe(true);
    const page = pageOf(s);
    expect(await canvas("powerpoint_set_capture_hint", { ...page, documentId, inkRevision })).toMatchObject({
      ok: true,
      value: true,
    });
    return s;
  };

  // The stand-in canvas's answer to the save and reset requests from now on.
  const answerRequests = (saved: boolean) =>
    canvasPage.evaluate((saved) => {
      (window as unknown as { __saved: boolean }).__saved = saved;
    }, saved);
  const answered = () => canvasPage.evaluate(() => (window as unknown as { __answered: Answered[] }).__answered);

  // The settings page's clock, on which its state events are timed.
  const now = () => settingsPage.evaluate(() => performance.now());

  // Waits for a bound page of a later epoch than `after`, reports the canvas's binding for it as
  // the canvas page does, and returns when the first state that shows that page visible arrived
  // (looking at the state events from index `seen` on) and when the page-ready answer came back.
  async function bindAndSeeVisible(after: number, seen: number): Promise<{ state: State; readyAt: number; visibleAt: number }> {
    await expect.poll(async () => (await last())?.pageEpoch ?? 0, { timeout: 30_000 }).toBeGreaterThan(after);
    const state = (await last())!;
    const page = pageOf(state);
    expect(await canvas("powerpoint_canvas_ready", page)).toMatchObject({ ok: true, value: true });
    const ready = await canvas("powerpoint_page_ready", page);
    expect(ready, JSON.stringify(ready)).toMatchObject({ ok: true, value: true });
    const readyAt = await now();
    const visibleAt = await settingsPage.evaluate(
      async ({ seen, epoch }) => {
        const w = window as unknown as { __frames: Frame[]; __stateTimes: number[] };
        const deadline = performance.now() + 30_000;
        for (;;) {
          const frames = w.__frames.filter((f) => f.event === "powerpoint-state");
          for (let i = seen; i < frames.length; ++i) {
            const s = (typeof frames[i].payload === "string" ? JSON.parse(frames[i].payload as string) : frames[i].payload) as State;
            if (s.visible && s.pageEpoch === epoch) return w.__stateTimes[i];
          }
          if (performance.now() > deadline) return -1;
          await new Promise((r) => setTimeout(r, 5));
        }
      },
      { seen, epoch: page.pageEpoch },
    );
    expect(visibleAt, `a visible state for epoch ${page.pageEpoch}`).toBeGreaterThan(0);
    return { state, readyAt, visibleAt };
  }

  test.beforeAll(async ({ browser }) => {
    test.setTimeout(300_000);
    await startDesktop();
    program = await startFake();

    settingsPage = await browser.newPage();
    const settingsWindow = await openSettingsWindow();
    await settingsPage.goto(settingsWindow.url);
    const settingsToken = new URL(settingsWindow.url).searchParams.get("devhost_token")!;
    let id = 900;
    settings = (cmd, payload = {}) => invokeFrom(settingsPage, settingsToken, ++id, cmd, payload);
    await recordEvents(settingsPage, settingsToken);
    // The arrival time of every state event, index for index.
    await settingsPage.evaluate(() => {
      const w = window as unknown as { __frames: Frame[]; __stateTimes: number[] };
      w.__stateTimes = [];
      const push = w.__frames.push.bind(w.__frames);
      w.__frames.push = (...items: Frame[]) => {
        for (const f of items) if (f.event === "powerpoint-state") w.__stateTimes.push(performance.now());
        return push(...items);
      };
    });
    expect(await settings("plugin:event|listen", { event: "powerpoint-state", handler: 1 })).toMatchObject({ ok: true });

    // The stand-in canvas page: same origin, the canvas window's token, no page of its own.
    await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
    const canvasWindow = (await windowOf("canvas"))!;
    const canvasToken = new URL(canvasWindow.url).searchParams.get("devhost_token")!;
    canvasPage = await browser.newPage();
    await canvasPage.goto(`${devhost.origin}/__devhost/blank`);
    let cid = 5000;
    canvas = (cmd, payload = {}) => invokeFrom(canvasPage, canvasToken, ++cid, cmd, payload);
    await recordEvents(canvasPage, canvasToken);
    // Every save, reset and capture request is answered once, as it arrives: saves and resets with
    // the configured value, captures with the document (the stand-in has ink on every page).
    await canvasPage.evaluate(({ token, documentId }) => {
      const w = window as unknown as { __frames: Frame[]; __saved: boolean; __answered: Answered[]; __documentId: string };
      w.__saved = true;
      w.__documentId = documentId;
      w.__answered = [];
      let id = 70_000;
      const answer = (cmd: string, payload: unknown) =>
        fetch("/__ipc/invoke", {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
          body: JSON.stringify({ kind: "invoke", id: ++id, cmd, payload }),
        });
      const push = w.__frames.push.bind(w.__frames);
      w.__frames.push = (...items: Frame[]) => {
        for (const f of items) {
          const capture = f.event === "powerpoint-capture-requested";
          if (!capture && f.event !== "powerpoint-save-requested" && f.event !== "powerpoint-reset-requested") continue;
          const payload = (typeof f.payload === "string" ? JSON.parse(f.payload) : f.payload) as { requestId: string };
          if (capture) {
            void answer("powerpoint_capture_prepared", { requestId: payload.requestId, documentId: w.__documentId });
            continue;
          }
          const entry = { event: f.event, requestId: payload.requestId, seenAt: performance.now(), answeredAt: 0 };
          w.__answered.push(entry);
          void answer("powerpoint_annotations_saved", { requestId: payload.requestId, saved: w.__saved }).then(
            () => (entry.answeredAt = performance.now()),
          );
        }
        return push(...items);
      };
    }, { token: canvasToken, documentId });
    for (const event of ["powerpoint-save-requested", "powerpoint-reset-requested", "powerpoint-capture-requested"]) {
      expect(await canvas("plugin:event|listen", { event, handler: 2 })).toMatchObject({ ok: true });
    }

    expect(await settings("powerpoint_set_auto_detection", { enabled: true, autoAnnotate: true })).toMatchObject({
      ok: true,
    });
    await expect.poll(async () => (await last())?.connected, { timeout: 90_000 }).toBe(true);
  });

  test.afterAll(async () => {
    await program?.stop();
    stopDesktop();
  });

  test("the canvas's reports for the current page make it visible once; stale or foreign reports are refused", async () => {
    test.setTimeout(120_000);
    const s = (await last())!;
    const page = pageOf(s);
    // From the settings page: refused, whatever the page.
    expect(await settings("powerpoint_canvas_ready", page)).toMatchObject({ ok: true, value: false });
    expect(await settings("powerpoint_page_ready", page)).toMatchObject({ ok: true, value: false });
    // From the canvas for an epoch that is not the bound one.
    for (const pageEpoch of [page.pageEpoch + 1, page.pageEpoch - 1]) {
      expect(await canvas("powerpoint_canvas_ready", { ...page, pageEpoch })).toMatchObject({ ok: true, value: false });
      expect(await canvas("powerpoint_page_ready", { ...page, pageEpoch })).toMatchObject({ ok: true, value: false });
    }
    expect(await canvas("powerpoint_canvas_ready", { ...page, timing: { bindMs: 4, listenerMs: 9 } })).toMatchObject({
      ok: true,
      value: true,
    });
    expect(await canvas("powerpoint_page_ready", page)).toMatchObject({ ok: true, value: true });
    await expect
      .poll(async () => {
        const now = await last();
        return now && { visible: now.visible, pageEpoch: now.pageEpoch };
      }, { timeout: 30_000 })
      .toEqual({ visible: true, pageEpoch: page.pageEpoch });
    // The native canvas window, read back through the window plug-in: shown, full-screen over the
    // show's monitor (the fake presents on the only one).
    const value = async (cmd: string) => {
      const reply = await canvas(cmd);
      expect(reply, cmd).toMatchObject({ ok: true });
      return reply.value;
    };
    await expect.poll(() => value("plugin:window|is_visible"), { timeout: 30_000 }).toBe(true);
    expect(await value("plugin:window|is_fullscreen")).toBe(true);
    const monitor = (await value("plugin:window|current_monitor")) as {
      position: { x: number; y: number };
      size: { width: number; height: number };
    };
    expect(await value("plugin:window|outer_position")).toEqual(monitor.position);
    expect(await value("plugin:window|outer_size")).toEqual(monitor.size);
    expect(programOutput()).toContain("powerpoint.canvas entered fullscreen");
    // Several monitor turns later, still one line for the epoch.
    await settingsPage.waitForTimeout(1500);
    const visibleLines = programOutput()
      .split("\n")
      .filter((l) => l.includes("powerpoint.page_visible slide=") && l.includes(` epoch=${page.pageEpoch} `));
    expect(visibleLines.length).toBe(1);
    expect(programOutput()).toContain(
      `powerpoint.canvas_ready slide_id=${page.slideId} epoch=${page.pageEpoch} bind_ms=4 listener_ms=9`,
    );
  });

  test("with pictures of annotated slides on, a turn saves the slide with its ink into Documents once per ink revision", async () => {
    test.setTimeout(180_000);
    rmSync(join(documents, "PPT标注截图"), { recursive: true, force: true });
    expect(
      await settings("powerpoint_set_auto_detection", { enabled: true, autoAnnotate: true, autoScreenshot: true }),
    ).toMatchObject({ ok: true });
    // A turn; under Wine each hide and show of our windows around the grab takes about 2 s, so the
    // answer can come after the request's time limit: the show's own slide is what counts.
    // The program samples at most one turn capture of a session in any 300 ms, counted from the
    // last turn its gate let through, and navigates the turns in between without one. The show's
    // slide moves only after the gate: a turn that leaves an inked page is sent once the gate's
    // window since the last such turn's move is over, however quickly this machine turns.
    let gateFrom = 0;
    const turn = async (from: State, direction: number, leavesInk = false) => {
      if (leavesInk) await expect.poll(() => Date.now() - gateFrom >= turnCaptureGapMs, { timeout: 5_000 }).toBe(true);
      const reply = await settings("powerpoint_navigate", { direction, sessionId: from.sessionId, slideId: from.slideId });
      console.log(`powerpoint_navigate ${direction}: ${JSON.stringify(reply).slice(0, 120)}`);
      await expect.poll(async () => (await show()).index, { timeout: 30_000 }).toBe(from.slideIndex + direction);
      if (leavesInk) gateFrom = Date.now();
      await expect.poll(async () => (await last())?.slideIndex, { timeout: 30_000 }).toBe(from.slideIndex + direction);
    };

    const first = await bindWithInk("ns:1");
    await turn(first, 1, true);
    const file = join(folder, `slide-${first.slideId}.png`);
    await expect.poll(() => existsSync(file) && saved(), { timeout: 60_000 }).toBe(1);
    // The picture is the slide itself, opaque, in the slide's colour (near its corner: the
    // settings window, black without a webview, sits in the middle of the screen).
    const info = await show();
    const [left, top, right, bottom] = info.slide_rect as number[];
    const size = spawnSync("identify", ["-format", "%w %h %[opaque]", file], { encoding: "utf8" }).stdout.trim();
    expect(size.toLowerCase()).toBe(`${right - left} ${bottom - top} true`);
    expect(pixel(file, Math.round((right - left) * 0.08), Math.round((bottom - top) * 0.08))).toBe(
      slides[first.slideIndex - 1].colour.join(","),
    );
    const written = statSync(file).mtimeMs;

    // Back on that slide with the same ink revision: the file is there, so the turn skips it.
    await turn((await last())!, -1);
    await bindWithInk("ns:1");
    await turn((await last())!, 1, true);
    await expect.poll(skipped, { timeout: 30_000 }).toBe(1);
    expect(saved()).toBe(1);
    expect(statSync(file).mtimeMs).toBe(written);

    // Once the picture is gone, the same revision is captured again.
    rmSync(file);
    await turn((await last())!, -1);
    await bindWithInk("ns:1");
    await turn((await last())!, 1, true);
    await expect.poll(() => existsSync(file) && saved(), { timeout: 60_000 }).toBe(2);

    expect(
      await settings("powerpoint_set_auto_detection", { enabled: true, autoAnnotate: true, autoScreenshot: false }),
    ).toMatchObject({ ok: true });
  });

  test("a turn from the settings page moves the fake's slide, answers the new state and the screen shows the next slide", async () => {
    test.setTimeout(120_000);
    const before = (await last())!;
    const turned = await settings("powerpoint_navigate", { direction: 1, sessionId: before.sessionId, slideId: before.slideId });
    expect(turned.ok, JSON.stringify(turned)).toBe(true);
    const answer = turned.value as State;
    expect(answer).toMatchObject({ connected: true, sessionId: before.sessionId, slideIndex: before.slideIndex + 1 });
    expect(answer.pageEpoch).toBeGreaterThan(before.pageEpoch);
    const info = await show();
    expect(info.index).toBe(before.slideIndex + 1);
    // The old page's reports are refused now.
    expect(await canvas("powerpoint_page_ready", pageOf(before))).toMatchObject({ ok: true, value: false });
    expect(await settings("powerpoint_navigate", { direction: 2, sessionId: before.sessionId, slideId: 0 })).toMatchObject({
      ok: false,
      error: "INVALID_DIRECTION",
    });

    // On the X display: the slide has the next slide's colour (near its top left corner: the
    // settings window, drawn black without a webview, sits in the middle of the screen).
    const [left, top, right, bottom] = info.slide_rect as number[];
    const want = slides[before.slideIndex].colour.join(",");
    // The last screenshot stays with the test's results.
    const shot = test.info().outputPath("after-turn.png");
    await expect
      .poll(() => pixel(grabScreen(shot), Math.round(left + (right - left) * 0.08), Math.round(top + (bottom - top) * 0.08)), {
        timeout: 15_000,
      })
      .toBe(want);
  });

  test("a reset of the current page reaches the canvas with its scope", async () => {
    test.setTimeout(60_000);
    const s = (await last())!;
    await answerRequests(true);
    const reset = await settings("powerpoint_reset_annotations", { ...pageOf(s), scope: "page_non_text" });
    expect(reset).toMatchObject({ ok: true, value: null });
    const resets = await canvasFrames("powerpoint-reset-requested");
    expect(resets.at(-1)).toEqual({ requestId: expect.any(String), ...pageOf(s), scope: "page_non_text" });
    // Answered false, the reset fails and says so.
    await answerRequests(false);
    expect(await settings("powerpoint_reset_annotations", { ...pageOf(s), scope: "page" })).toMatchObject({
      ok: false,
      error: "RESET_FAILED",
    });
    expect((await canvasFrames("powerpoint-reset-requested")).at(-1)).toMatchObject({ scope: "page" });
    await answerRequests(true);
  });

  test("benchmark: a turn to the new page's visible state, and page-ready to visible", async () => {
    test.setTimeout(60_000 + turnsToMeasure * 8_000);
    const turnToVisible: number[] = [];
    const readyToVisible: number[] = [];
    let visibleBeforeReady = 0;
    let at = (await last())!;
    for (let i = 0; i < turnsToMeasure; ++i) {
      // Back and forth inside the 12 slides.
      const direction = at.slideIndex >= 12 ? -1 : at.slideIndex <= 1 ? 1 : i % 22 < 11 ? 1 : -1;
      const seen = (await states()).length;
      const t0 = await now();
      const turned = await settings("powerpoint_navigate", { direction, sessionId: at.sessionId, slideId: at.slideId });
      expect(turned.ok, JSON.stringify(turned)).toBe(true);
      const { state, readyAt, visibleAt } = await bindAndSeeVisible(at.pageEpoch, seen);
      turnToVisible.push(visibleAt - t0);
      // While the canvas stays over an unchanged view, the new page is shown as it is bound.
      if (visibleAt < readyAt) ++visibleBeforeReady;
      else readyToVisible.push(visibleAt - readyAt);
      at = state;
    }
    figures("turn request to the new page's visible state (settings page's event arrival)", turnToVisible);
    console.log(`figure turns whose page was visible before the canvas's page-ready (canvas kept over the show): ${visibleBeforeReady} of ${turnsToMeasure}`);
    if (readyToVisible.length) figures("page-ready answer to the visible state", readyToVisible);
  });

  test("benchmark: page-ready to the visible state when the canvas was not over the show", async () => {
    test.setTimeout(60_000 + turnsToMeasure * 15_000);
    const readyToVisible: number[] = [];
    for (let i = 0; i < Math.max(1, Math.floor(turnsToMeasure / 5)); ++i) {
      // Leaving annotation hides the canvas; the monitor enters the show again by itself.
      expect((await settings("powerpoint_disconnect")).ok).toBe(true);
      await expect.poll(async () => (await last())?.connected, { timeout: 30_000 }).toBe(false);
      const s0 = (await last())!;
      expect((await settings("powerpoint_connect")).ok).toBe(true);
      const seen = (await states()).length;
      const { readyAt, visibleAt } = await bindAndSeeVisible(s0.pageEpoch, seen);
      readyToVisible.push(Math.max(0, visibleAt - readyAt));
    }
    figures("page-ready answer to the visible state, canvas not yet over the show", readyToVisible);
  });

  // Ten forward presses sent at once with the stand-in's turns taking 500 ms, from two senders:
  // the settings page, and this test process. The first turns one step; those that come while a
  // turn runs wait and go as one jump. The page's browser keeps at most six connections to the
  // development host, its event streams among them, and each press holds one until it is
  // answered: the presses beyond that reach the program only as earlier ones are answered, so
  // they go in more groups. The test process opens a connection for every press, as WebView2's
  // messages are not bounded either: that figure is the program's own.
  for (const sender of ["page", "test process"] as const) {
    test(`ten presses sent at once from the ${sender} end on the right slide in fewer turns than presses`, async () => {
      test.setTimeout(120_000);
      const start = (await last())!;
      const directions = Array.from({ length: 10 }, () => 1);
      const net = directions.length;
      const from = 1;
      if (start.slideIndex !== from) await program!.control.must({ op: "goto", index: from });
      await expect.poll(async () => (await last())?.slideIndex, { timeout: 30_000 }).toBe(from);
      const s = (await last())!;
      await program!.control.must({ op: "clear_log" });
      // Turns that take as long as a program's slide transition.
      const turnMs = 500;
      await program!.control.must({ op: "timing", turn_ms: turnMs });
      const token = new URL((await windowOf("settings"))!.url).searchParams.get("devhost_token")!;
      const press = (direction: number, i: number) =>
        JSON.stringify({ kind: "invoke", id: 80_000 + i, cmd: "powerpoint_navigate", payload: { direction, sessionId: s.sessionId, slideId: s.slideId } });
      const t0 = Date.now();
      const replies =
        sender === "page"
          ? await settingsPage.evaluate(
              async ({ token, bodies }) =>
                Promise.all(
                  bodies.map(async (body) => {
                    const response = await fetch("/__ipc/invoke", {
                      method: "POST",
                      headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
                      body,
                    });
                    return (await response.json()) as Reply;
                  }),
                ),
              { token, bodies: directions.map(press) },
            )
          : await Promise.all(
              directions.map(async (direction, i) => {
                const response = await fetch(`${devhost.origin}/__ipc/invoke`, {
                  method: "POST",
                  headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
                  body: press(direction, i),
                });
                return (await response.json()) as Reply;
              }),
            );
      const totalMs = Date.now() - t0;
      await program!.control.must({ op: "timing", turn_ms: 0 });
      for (const r of replies) expect(r.ok, JSON.stringify(r)).toBe(true);
      expect((await show()).index).toBe(from + net);
      // The show was asked for fewer turns than presses: one step, then jumps.
      const log = (await program!.control.must({ op: "log" })).calls as Array<Record<string, unknown>>;
      const turns = log.filter((c) => c.op === "invoke" && ["Next", "Previous", "GotoSlide"].includes(String(c.member)));
      expect(turns.length).toBeLessThan(directions.length);
      expect(turns.some((c) => c.member === "GotoSlide")).toBe(true);
      console.log(
        `figure ten presses sent at once from the ${sender}, turns of ${turnMs} ms: ${turns.length} turns asked of the show, slide ${from} to ${from + net} in ${totalMs} ms`,
      );
    });
  }

  test("ending the show asks the canvas to save first, and ends it whether the canvas saved or not", async () => {
    test.setTimeout(120_000);
    const first = (await last())!;
    await answerRequests(false);
    const refusedBefore = (await canvasFrames("powerpoint-save-requested")).length;
    // A save that failed is the canvas's to tell; the presenter is not kept in the show.
    const unsaved = await settings("powerpoint_end_show", { sessionId: first.sessionId });
    expect(unsaved.ok, JSON.stringify(unsaved)).toBe(true);
    expect(unsaved.value).toMatchObject({ connected: false, sessionId: "" });
    expect((await canvasFrames("powerpoint-save-requested")).length).toBe(refusedBefore + 1);
    await expect.poll(async () => (await show()).deck, { timeout: 30_000 }).toBeUndefined();

    await program!.control.must({ op: "show", deck: "talk" });
    await expect.poll(async () => (await last())?.connected, { timeout: 60_000 }).toBe(true);
    const s = (await last())!;
    await answerRequests(true);
    const before = (await canvasFrames("powerpoint-save-requested")).length;
    const ended = await settings("powerpoint_end_show", { sessionId: s.sessionId });
    expect(ended.ok, JSON.stringify(ended)).toBe(true);
    expect(ended.value).toMatchObject({ connected: false, sessionId: "" });
    const saves = await canvasFrames("powerpoint-save-requested");
    expect(saves.length).toBe(before + 1);
    expect(saves.at(-1)).toEqual({ requestId: expect.any(String), ...pageOf(s) });
    await expect.poll(async () => (await show()).deck, { timeout: 30_000 }).toBeUndefined();
    await expect.poll(async () => (await last())?.connected, { timeout: 30_000 }).toBe(false);
  });

  test("benchmark: ending the show to the disconnected state with an immediate canvas answer", async () => {
    test.setTimeout(60_000 + endsToMeasure * 40_000);
    await answerRequests(true);
    const total: number[] = [];
    const saveTrip: number[] = [];
    const afterSave: number[] = [];
    let timedOut = 0;
    for (let i = 0; i < endsToMeasure; ++i) {
      await program!.control.must({ op: "show", deck: "talk" });
      await expect.poll(async () => (await last())?.connected, { timeout: 60_000 }).toBe(true);
      const s = (await last())!;
      const seen = (await answered()).length;
      const t0 = await canvasPage.evaluate(() => performance.now());
      const ended = await settings("powerpoint_end_show", { sessionId: s.sessionId });
      const t1 = await canvasPage.evaluate(() => performance.now());
      // The monitor's 5 s for EndShow can run out on a loaded machine while the show still ends.
      if (!ended.ok && ended.error === "TIMEOUT") {
        ++timedOut;
        await expect.poll(async () => (await last())?.connected, { timeout: 30_000 }).toBe(false);
        continue;
      }
      expect(ended.ok, JSON.stringify(ended)).toBe(true);
      const entry = (await answered())[seen];
      expect(entry?.event).toBe("powerpoint-save-requested");
      total.push(t1 - t0);
      saveTrip.push(entry.answeredAt - t0);
      afterSave.push(t1 - entry.answeredAt);
      await expect.poll(async () => (await last())?.connected, { timeout: 30_000 }).toBe(false);
    }
    console.log(`figure end show answered TIMEOUT (the show ended all the same): ${timedOut} of ${endsToMeasure}`);
    // Every end, answered in time or not, ended the show: that holds on any machine; how many ran
    // out of the 5 s is a figure.
    if (total.length > 0) {
      figures("end show to the disconnected answer (call to reply, canvas tab's clock)", total);
      figures("  of it: call to the canvas's save answer delivered", saveTrip);
      figures("  of it: save answer to the reply (the monitor's EndShow and the way back)", afterSave);
    }
  });

  test("leaving annotation keeps the show running and it is not entered again", async () => {
    test.setTimeout(180_000);
    await program!.control.must({ op: "show", deck: "talk" });
    await expect.poll(async () => (await last())?.connected, { timeout: 90_000 }).toBe(true);
    // With pictures of annotated slides on, the slide is captured before annotation ends.
    expect(
      await settings("powerpoint_set_auto_detection", { enabled: true, autoAnnotate: true, autoScreenshot: true }),
    ).toMatchObject({ ok: true });
    const bound = await bindWithInk("ns:leave");
    const picture = join(folder, `slide-${bound.slideId}.png`);
    rmSync(picture, { force: true });
    const before = saved();
    const left = await settings("powerpoint_disconnect");
    expect(left.ok, JSON.stringify(left)).toBe(true);
    await expect.poll(async () => (await last())?.connected, { timeout: 30_000 }).toBe(false);
    await settingsPage.waitForTimeout(5000); // several probes of the monitor
    expect((await last())?.connected).toBe(false);
    expect((await show()).deck).toBe("talk");
    await expect.poll(() => existsSync(picture) && saved() - before, { timeout: 60_000 }).toBe(1);
  });
});

import { expect, test } from "@playwright/test";
import { invokeFrom, openSettingsWindow, programOutput, recordEvents, recordedFrames, startDesktop, stopDesktop, windows } from "./desktop-program";
import { startFake, type FakeControl, type FakeProgram } from "./fake-presentation";

// The monitor thread following a slide show of the fake presentation program under Wine: switched
// on from the settings page, it enters the show by itself, follows a page turn, leaves when the
// show ends and enters the next one. The pages see it all as "powerpoint-state" events.

const controlsLabels = [
  "powerpoint_controls",
  "powerpoint_controls_bottomLeft",
  "powerpoint_controls_left",
  "powerpoint_controls_right",
  "powerpoint_end_show_button",
];

type State = Record<string, unknown> & { revision: number; connected: boolean; pageEpoch: number; slideIndex: number };

let fake: FakeProgram | undefined;
let control: FakeControl | undefined;

test.beforeAll(async () => {
  test.setTimeout(240_000);
  await startDesktop();
  fake = await startFake();
  control = fake.control;
});

test.afterAll(async () => {
  await fake?.stop();
  stopDesktop();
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

import { describe, expect, it } from "vitest";
import { mountState } from "./mounting";

const none = { tool: null, pptConnected: false, zoomMount: false, trialTool: null, presentationSupport: false, idle: true };

describe("what the canvas page mounts", () => {
  it.each([
    { name: "nothing asks, support off", m: none, before: false, want: { wanted: false, mounted: false, paused: false, trial: false } },
    { name: "a drawing tool", m: { ...none, tool: "draw" }, before: false, want: { wanted: true, mounted: true, paused: false, trial: false } },
    { name: "the mouse tool is no editor tool", m: { ...none, tool: "mouse" }, before: true, want: { wanted: false, mounted: false, paused: false, trial: false } },
    { name: "a slide show", m: { ...none, pptConnected: true }, before: false, want: { wanted: true, mounted: true, paused: false, trial: false } },
    { name: "the zoom's request", m: { ...none, zoomMount: true }, before: false, want: { wanted: true, mounted: true, paused: false, trial: false } },
    { name: "idle pre-mount with support on", m: { ...none, presentationSupport: true }, before: false, want: { wanted: false, mounted: true, paused: true, trial: false } },
    { name: "no pre-mount before the first idle moment", m: { ...none, presentationSupport: true, idle: false }, before: false, want: { wanted: false, mounted: false, paused: false, trial: false } },
    { name: "no pre-mount during a canvas try-out", m: { ...none, presentationSupport: true, trialTool: "draw" }, before: false, want: { wanted: false, mounted: false, paused: false, trial: true } },
    { name: "a try-out keeps a mounted editor, paused", m: { ...none, tool: "draw", trialTool: "geometry" }, before: true, want: { wanted: true, mounted: true, paused: true, trial: true } },
    { name: "a try-out of another tool is not a canvas try-out", m: { ...none, tool: "draw", trialTool: "spotlight" }, before: true, want: { wanted: true, mounted: true, paused: false, trial: false } },
  ])("$name", ({ m, before, want }) => {
    expect(mountState(m, before)).toEqual(want);
  });
});

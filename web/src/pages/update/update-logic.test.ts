import { describe, expect, it } from "vitest";
import { errorText, formatPercent, isInstallerLaunchFailure, isMandatory, percentOf, primaryLabel, progressFill, type UpdateStatus } from "./update-logic";

describe("isInstallerLaunchFailure", () => {
  it.each([
    ["the user's refusal (1223)", { kind: "windowsInstallerLaunch", code: 1223, message: "m" }, false],
    ["no code member", { kind: "windowsInstallerLaunch", message: "m" }, true],
    ["a null code", { kind: "windowsInstallerLaunch", code: null, message: "m" }, true],
    ["code 2 (file not found)", { kind: "windowsInstallerLaunch", code: 2, message: "m" }, true],
    ["another kind of error", { kind: "download", code: 2 }, false],
    ["a plain text", "windowsInstallerLaunch", false],
    ["null", null, false],
  ])("%s -> %s", (_, error, expected) => {
    expect(isInstallerLaunchFailure(error)).toBe(expected);
  });
});

describe("errorText", () => {
  it.each([
    ["an object's message", { kind: "x", message: "Failed to start" }, "Failed to start"],
    ["an Error's message", new Error("boom"), "boom"],
    ["a text as it is", "signature mismatch", "signature mismatch"],
    ["a number as text", 404, "404"],
    ["an object without message", { code: 1 }, "[object Object]"],
  ])("%s", (_, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});

describe("download progress", () => {
  it.each([
    [0, 0, 0, "0.00"],
    [500, 0, 0, "0.00"],
    [4257, 10000, 42.57, "42.57"],
    [1, 3, 100 / 3, "33.33"],
    [2, 3, 200 / 3, "66.67"],
    [150, 100, 100, "100.00"],
  ])("%d of %d bytes is %d%%, shown as %s", (received, total, percent, shown) => {
    expect(percentOf(received, total)).toBeCloseTo(percent, 10);
    expect(formatPercent(percentOf(received, total))).toBe(shown);
  });

  it("fills the button only while downloading with a known size, and turns the text white above 35%", () => {
    expect(progressFill("downloading", 10, 0)).toBeNull();
    expect(progressFill("ready", 10, 100)).toBeNull();
    expect(progressFill("downloading", 35, 100)).toEqual({
      background: "linear-gradient(to right, #E3AF86 0%, #E3AF86 35%, #F4F4F4 35%, #F4F4F4 100%)",
      light: false,
    });
    expect(progressFill("downloading", 36, 100)?.light).toBe(true);
  });
});

describe("primaryLabel", () => {
  it.each<[UpdateStatus, "checkFailed" | null, number, number, string, Record<string, string> | undefined]>([
    ["ready", null, 0, 0, "update.updateNow", undefined],
    ["ready", "checkFailed", 0, 0, "update.retry", undefined],
    ["downloading", null, 4257, 10000, "update.downloading", { progress: "42.57" }],
    ["downloading", null, 4257, 0, "update.downloadingIndeterminate", undefined],
    ["preparing", null, 0, 0, "update.preparing", undefined],
    ["installing", null, 0, 0, "update.installing", undefined],
    ["restarting", "checkFailed", 0, 0, "update.restarting", undefined],
  ])("%s (error %s, %d of %d) reads %s", (status, error, received, total, key, values) => {
    expect(primaryLabel(status, error, received, total)).toEqual(values ? { key, values } : { key });
  });
});

describe("isMandatory", () => {
  it.each([
    ["2.5.5", "2.5.5", false],
    ["2.5.5", "2.6.0", true],
    ["2.5.5", "2.5.4", false],
    ["2.5.5", "2.5.10", true],
  ])("running %s with min_version %s -> %s", (current, min, expected) => {
    expect(isMandatory(current, { min_version: min, other: 1 })).toBe(expected);
  });

  it.each([
    ["no min_version", "2.5.5", { version: "2.6.0" }],
    ["a numeric min_version", "2.5.5", { min_version: 2 }],
    ["an invalid min_version", "2.5.5", { min_version: "latest" }],
    ["an invalid running version", "two", { min_version: "2.6.0" }],
    ["a document that is not an object", "2.5.5", "2.6.0"],
  ])("fails with %s", (_, current, policy) => {
    expect(() => isMandatory(current, policy)).toThrow();
  });
});

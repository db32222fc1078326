import { describe, expect, it } from "vitest";
import { DEFAULT_LASER, parseLaserSettings } from "./laser-settings";

describe("parseLaserSettings", () => {
  const cases: [string, unknown, object][] = [
    ["JSON text as the settings page writes it", '{"delay":300,"size":8,"opacity":0.5}', { delay: 300, size: 8, opacity: 0.5 }],
    ["a plain object", { delay: 3000, size: 1, opacity: 1 }, { delay: 3000, size: 1, opacity: 1 }],
    ["nothing stored", null, DEFAULT_LASER],
    ["broken JSON", '{"delay":300', DEFAULT_LASER],
    ["JSON of another kind", "[1,2,3]", DEFAULT_LASER],
    ["a number given as text keeps the other members", '{"delay":"300","size":8,"opacity":0.5}', { ...DEFAULT_LASER, size: 8, opacity: 0.5 }],
    ["members out of range", { delay: 50, size: 99, opacity: 1.5 }, DEFAULT_LASER],
    ["a member that is not finite", { delay: Infinity, size: 2, opacity: Number.NaN }, { ...DEFAULT_LASER, size: 2 }],
  ];
  it.each(cases)("reads %s", (_name, stored, expected) => {
    expect(parseLaserSettings(stored)).toEqual(expected);
  });
});

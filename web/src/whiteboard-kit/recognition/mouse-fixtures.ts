// The gestures recorded from Chromium's mouse (scripts/record-mouse-strokes.mjs), for the tests
// and the benchmark; read from disk, so only Node runs this.
import { readFileSync, readdirSync } from "node:fs";
import type { Vec } from "./geometry";

export type MouseExpect = {
  geo?: string;
  w?: number;
  h?: number;
  circle?: boolean;
  polygon?: string;
  vertices?: number;
  line?: [[number, number], [number, number]];
  ink?: boolean;
  /** Several strokes drawn together. */
  strokes?: boolean;
  scribble?: string | null;
};
export type MouseFixture = { name: string; expect: MouseExpect; strokes: Vec[][] };

const folder = new URL("./fixtures/mouse/", import.meta.url);

export function mouseFixtures(): MouseFixture[] {
  return readdirSync(folder)
    .filter((f) => f.endsWith(".json"))
    .sort()
    .map((f) => {
      const raw = JSON.parse(readFileSync(new URL(f, folder), "utf8")) as { name: string; expect: MouseExpect; strokes: Array<Array<[number, number]>> };
      return { name: raw.name, expect: raw.expect, strokes: raw.strokes.map((s) => s.map(([x, y]) => ({ x, y }))) };
    });
}

// The people-like corpora (hand-model.mjs made them once; the files are what counts): every class
// of stroke, slow, medium and fast, at 60, 150 and 400 px. The pen corpus comes from a pen or now
// and then a mouse; the mouse corpus all from a mouse, its corners rounded by a share of a side.
// Read from disk, so only Node runs this.
import { readFileSync, readdirSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import type { Vec } from "./geometry";

export type Speed = "slow" | "medium" | "fast";
export type HandStroke = { name: string; speed: Speed; size: number; device: "pen" | "mouse"; rounding?: number; points: Vec[] };

function corpus(folder: URL): HandStroke[] {
  return readdirSync(folder)
    .filter((f) => f.endsWith(".json.gz"))
    .sort()
    .flatMap((f) => {
      const raw = JSON.parse(gunzipSync(readFileSync(new URL(f, folder))).toString("utf8")) as {
        name: string;
        strokes: Array<{ speed: Speed; size: number; device: "pen" | "mouse"; rounding?: number; deltas: number[] }>;
      };
      return raw.strokes.map(({ speed, size, device, rounding, deltas }) => {
        const points: Vec[] = [];
        let x = 0;
        let y = 0;
        for (let i = 0; i + 1 < deltas.length; i += 2) {
          x += deltas[i]! / 8;
          y += deltas[i + 1]! / 8;
          points.push({ x, y });
        }
        return { name: raw.name, speed, size, device, ...(rounding === undefined ? {} : { rounding }), points };
      });
    });
}

export const handStrokes = () => corpus(new URL("./fixtures/hand/", import.meta.url));
export const mouseHandStrokes = () => corpus(new URL("./fixtures/mouse-hand/", import.meta.url));

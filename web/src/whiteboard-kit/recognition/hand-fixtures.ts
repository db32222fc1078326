// The people-like corpus (hand-model.mjs made it once; the files are what counts): every class
// of stroke, slow, medium and fast, at 60, 150 and 400 px, from a pen or a mouse. Read from disk,
// so only Node runs this.
import { readFileSync, readdirSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import type { Vec } from "./geometry";

export type Speed = "slow" | "medium" | "fast";
export type HandStroke = { name: string; speed: Speed; size: number; device: "pen" | "mouse"; points: Vec[] };

const folder = new URL("./fixtures/hand/", import.meta.url);

export function handStrokes(): HandStroke[] {
  return readdirSync(folder)
    .filter((f) => f.endsWith(".json.gz"))
    .sort()
    .flatMap((f) => {
      const raw = JSON.parse(gunzipSync(readFileSync(new URL(f, folder))).toString("utf8")) as {
        name: string;
        strokes: Array<{ speed: Speed; size: number; device: "pen" | "mouse"; deltas: number[] }>;
      };
      return raw.strokes.map(({ speed, size, device, deltas }) => {
        const points: Vec[] = [];
        let x = 0;
        let y = 0;
        for (let i = 0; i + 1 < deltas.length; i += 2) {
          x += deltas[i]! / 8;
          y += deltas[i + 1]! / 8;
          points.push({ x, y });
        }
        return { name: raw.name, speed, size, device, points };
      });
    });
}

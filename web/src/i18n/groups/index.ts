import canvas from "./canvas";
import countdown from "./countdown";
import cursor from "./cursor";
import floatingBall from "./floatingBall";
import magnifier from "./magnifier";
import mouseskin from "./mouseskin";
import quickDraw from "./quickDraw";
import screenshot from "./screenshot";
import common from "./common";
import spotlight from "./spotlight";
import toolbar from "./toolbar";
import whiteboard from "./whiteboard";
import { shapeActionTips } from "./whiteboardKit";
import { partialColumns, type PartialLanguage, type TextGroup } from "./types";

/** The groups kept with all their languages side by side, one file each. */
export const textGroups: readonly TextGroup[] = [mouseskin, floatingBall, toolbar, cursor, canvas, countdown, screenshot, magnifier, whiteboard, spotlight, quickDraw, shapeActionTips, common];

type Flat = Record<string, string>;

/** The groups' texts of one language as dotted keys. */
export function groupTexts(language: "en" | "zh" | PartialLanguage): Flat {
  const out: Flat = {};
  for (const group of textGroups) {
    for (const [key, row] of Object.entries(group.texts)) {
      const text = language === "en" ? row[0] : language === "zh" ? row[1] : row[2 + partialColumns.indexOf(language)];
      if (text !== undefined) out[`${group.name}.${key}`] = text;
    }
    if (language !== "en" && language !== "zh") {
      for (const [key, row] of Object.entries(group.partialOnly ?? {})) {
        out[`${group.name}.${key}`] = row[partialColumns.indexOf(language)]!;
      }
    }
  }
  return out;
}

/** The groups' keys the partial languages hold, as declared by the rows. */
export function groupPartialKeys(): string[] {
  return textGroups.flatMap((group) => [
    ...Object.entries(group.texts)
      .filter(([, row]) => row.length > 2)
      .map(([key]) => `${group.name}.${key}`),
    ...Object.keys(group.partialOnly ?? {}).map((key) => `${group.name}.${key}`),
  ]);
}

import { test, type Page } from "@playwright/test";
import { devhost, windows } from "./desktop-program";
import { clearPixel, painted, type PaintPlace } from "./paint-through";
import { grabStillScreen } from "./screen";

// scripts/run --pages: each open window's page in a tab of its own, at its window's size, painted
// into the native window whenever the tab's picture changes, until the program ends. With a shot
// file, once the windows it names are painted with a still picture, the still display goes into
// that file and this ends. The program is scripts/run's: its development host comes from there.

const origin = process.env.TAMBERLO_RUN_ORIGIN ?? "";
const master = process.env.TAMBERLO_RUN_MASTER ?? "";
const shot = process.env.TAMBERLO_RUN_SHOT;
const awaited = (process.env.TAMBERLO_RUN_AWAIT ?? "").split(",").filter(Boolean);

type Tab = { page: Page; url: string; place?: PaintPlace; painted?: Buffer; still: boolean };

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Paints what the tab shows when it differs from its last paint; whether it stayed the same. */
async function paint(label: string, tab: Tab): Promise<void> {
  if (!tab.place) {
    // A clear paint tells the window's size.
    tab.place = await painted(label, clearPixel());
    await tab.page.setViewportSize({ width: tab.place.width, height: tab.place.height });
  }
  const picture = await tab.page.screenshot({ omitBackground: true });
  tab.still = tab.painted !== undefined && picture.equals(tab.painted);
  if (tab.still) return;
  const place = await painted(label, picture);
  tab.painted = picture;
  if (place.width !== tab.place.width || place.height !== tab.place.height) {
    // The window changed its size: the next round paints the tab at the new one.
    tab.place = place;
    tab.painted = undefined;
    await tab.page.setViewportSize({ width: place.width, height: place.height });
  }
}

test("each open window's page, painted into its window", async ({ browser }) => {
  test.setTimeout(shot ? 600_000 : 0);
  if (!origin || !master) throw new Error("TAMBERLO_RUN_ORIGIN and TAMBERLO_RUN_MASTER name the program's development host (scripts/run sets them)");
  devhost.origin = origin;
  devhost.master = master;
  const context = await browser.newContext();
  const tabs = new Map<string, Tab>();
  for (;;) {
    const listed = await windows();
    for (const [label, tab] of tabs) {
      if (listed.some((w) => w.label === label && w.url === tab.url)) continue;
      tabs.delete(label);
      await tab.page.close();
    }
    for (const w of listed) {
      if (tabs.has(w.label)) continue;
      const page = await context.newPage();
      page.on("pageerror", (e) => console.log(`run: ${w.label}: ${e.message}`));
      await page.goto(w.url);
      tabs.set(w.label, { page, url: w.url, still: false });
      console.log(`run: painting ${w.label}`);
    }
    for (const [label, tab] of tabs) {
      try {
        await paint(label, tab);
      } catch (e) {
        // Closed between the listing and the paint: the next listing drops it.
        console.log(`run: could not paint ${label}: ${e instanceof Error ? e.message.split("\n")[0] : e}`);
        tab.place = undefined;
        tab.painted = undefined;
      }
    }
    if (shot && awaited.every((label) => tabs.get(label)?.still)) {
      await grabStillScreen(shot);
      console.log(`run: the display is in ${shot}`);
      return;
    }
    await pause(500);
  }
});

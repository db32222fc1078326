import { expect, test } from "@playwright/test";

// Measurements of the slide-ink code in Chromium with its real workers. Besides the figures it
// checks that the workers answer (no silent fallback to the page) and what each run produced.
const INK_HARNESS = `http://127.0.0.1:${Number(process.env.PW_PORT ?? 4173) + 1}/src/harness/ink.html`;

test("slide ink: worker parse and write of 1 and 10 MB, fitting 5000 shapes, a 64-slide prefetch", async ({ page }) => {
  test.setTimeout(180_000);
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(INK_HARNESS);
  await expect(page).toHaveTitle("ink ready");

  const figures = await page.evaluate(async () => {
    type Ink = typeof import("../src/harness/ink");
    const ink = (window as unknown as { __ink: Ink extends never ? never : Record<string, never> }).__ink as unknown as {
      AnnotationRepository: typeof import("../src/powerpoint/ink/repository").AnnotationRepository;
      createInkCodec: typeof import("../src/powerpoint/ink/ink-codec").createInkCodec;
      serializeAnnotationText: typeof import("../src/powerpoint/ink/annotation-text").serializeAnnotationText;
      fitSnapshotToViewport: typeof import("../src/powerpoint/ink/snapshots").fitSnapshotToViewport;
    };
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const snapshotOf = (shapes: number, points: number) => {
      const store: Record<string, unknown> = { "document:document": { id: "document:document", typeName: "document", meta: { powerpointCanvasViewport: { width: 1280, height: 720 } } } };
      for (let i = 0; i < shapes; i++) {
        store[`shape:${i}`] = {
          id: `shape:${i}`,
          typeName: "shape",
          type: "draw",
          x: i,
          y: i,
          meta: {},
          props: { segments: [{ type: "free", points: Array.from({ length: points }, (_, k) => ({ x: k * 1.25, y: k * 0.75, z: 0.5 })) }] },
        };
      }
      return { store, schema: { schemaVersion: 2, sequences: {} } };
    };
    const codec = ink.createInkCodec(undefined, () => {});
    const sizes: Record<string, { bytes: number; parseMs: number; serializeMs: number; parser: string }> = {};
    for (const [label, shapes] of [["1 MB", 430], ["10 MB", 4300]] as const) {
      const snapshot = snapshotOf(shapes, 80);
      const text = ink.serializeAnnotationText(snapshot);
      const parse: number[] = [];
      const write: number[] = [];
      let parser = "";
      for (let run = 0; run < (shapes > 1000 ? 3 : 5); run++) {
        const t0 = performance.now();
        const parsed = await codec.parse(text);
        parse.push(performance.now() - t0);
        parser = parsed.parser;
        if (Object.keys(parsed.snapshot!.store).length !== shapes + 1) throw new Error("parse lost records");
        const t1 = performance.now();
        const written = await codec.serialize(snapshot);
        write.push(performance.now() - t1);
        if (written !== text) throw new Error("serialised text differs");
      }
      sizes[label] = { bytes: text.length, parseMs: median(parse), serializeMs: median(write), parser };
    }

    const fit: number[] = [];
    let scaledX = 0;
    for (let run = 0; run < 5; run++) {
      const snapshot = snapshotOf(5000, 20);
      const t0 = performance.now();
      const fitted = ink.fitSnapshotToViewport(snapshot as never, { width: 1920, height: 1080 });
      fit.push(performance.now() - t0);
      scaledX = (fitted.store["shape:10"] as { x: number }).x;
    }

    const longTasks: number[] = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
    observer.observe({ type: "longtask", buffered: false });
    const slideText = ink.serializeAnnotationText(snapshotOf(40, 80));
    let reads = 0;
    let finished: () => void;
    const done = new Promise<void>((r) => (finished = r));
    const files = {
      list: async () => Array.from({ length: 100 }, (_, i) => i + 1),
      read: async () => {
        if (++reads === 64) setTimeout(finished, 0);
        return { data: slideText, legacyAllowed: false };
      },
      write: async () => {},
      clear: async () => {},
    };
    const repo = new ink.AnnotationRepository({ files, legacy: { getItem: () => null }, codec, warn: () => {} });
    const t0 = performance.now();
    repo.prefetch("c:\\bench.pptx", 1, true);
    await done;
    const prefetchMs = performance.now() - t0;
    await new Promise((r) => setTimeout(r, 300));
    observer.disconnect();
    return { sizes, fitMs: median(fit), scaledX, prefetchMs, reads, longestTaskMs: Math.max(0, ...longTasks) };
  });

  console.log(`slide ink figures: ${JSON.stringify(figures)}`);
  expect(problems).toEqual([]);
  expect(figures.sizes["1 MB"].parser).toBe("page");
  expect(figures.sizes["10 MB"].bytes).toBeGreaterThan(9_000_000);
  expect(figures.scaledX).toBe(15);
  expect(figures.reads).toBe(64);
  // 300 ms before the listing, then 32 ms between slides: the pacing alone takes 2.3 s.
  expect(figures.prefetchMs).toBeGreaterThanOrEqual(300 + 63 * 32);
});

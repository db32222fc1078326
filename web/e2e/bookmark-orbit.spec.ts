import { expect, test, type Page } from "@playwright/test";
import { untilStill } from "./settle";
import { callsOf, withSettingsMock } from "./settings-mock";

// The bookmark orbit around the ball against the mock native side: pages of eight, the wheel,
// icons and fallback texts, names, and what a click on a bookmark opens.

const NATIVE = `
  const dispatch = (name, detail) => setTimeout(() => window.dispatchEvent(new CustomEvent(name, { detail })), 0);
  answers.set_toolbar_bookmark_hover = (p) => { if (!p.hovered) dispatch("toolbar-bookmark-hover-changed", false); return null; };
  answers.open_toolbar_bookmark = (p) => { if (String(p.target).includes("refused")) throw "failed to open target: " + p.target; return null; };
`;

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

const website = (i: number) => ({ id: `bookmark_${i}`, type: "website", value: `https://site${i}.example.org/`, title: `Site ${i}`, iconStyle: "auto" });

async function orbitPage(page: Page, bookmarks: unknown[], extra: { config?: Record<string, unknown>; extra?: string } = {}) {
  const problems = await withSettingsMock(page, {
    answers: {
      get_toolbar_expanded: { value: false },
      powerpoint_status: { error: "the presentation bridge is not available yet" },
      powerpoint_set_auto_detection: { error: "the presentation bridge is not available yet" },
      onboarding_guide_state: { value: null },
      set_toolbar_hit_regions: { value: null },
      set_toolbar_tool_metrics: { value: null },
      show_floating_ball_hover_guide: { value: false },
      get_website_favicon_cached: { value: null },
      get_local_file_icon: { value: null },
    },
    stores: {
      "toolbar.json": { bookmarkSchemeConfig: { activeSchemeId: "scheme_default", schemes: [{ id: "scheme_default", name: "方案1", bookmarks }] } },
      "config.json": extra.config ?? {},
    },
    extra: NATIVE + (extra.extra ?? ""),
  });
  await page.setViewportSize({ width: 360, height: 360 });
  await page.goto("/toolbar");
  await expect(page.getByTestId("toolbar-ball")).toBeVisible();
  return problems;
}

async function openOrbit(page: Page) {
  await page.getByTestId("toolbar-ball").click();
  await expect(page.getByTestId("toolbar-view")).toHaveAttribute("data-mode", "orbit");
}

const titles = (page: Page) => page.getByTestId("orbit-bookmark").evaluateAll((els) => els.map((e) => e.querySelector("button")!.getAttribute("aria-label")));

test.describe("bookmark orbit", () => {
  test("nine bookmarks make two pages; the wheel over the ball or the orbit cycles them", async ({ page }) => {
    const problems = await orbitPage(page, Array.from({ length: 9 }, (_, i) => website(i + 1)));
    await openOrbit(page);
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(8);
    expect(await titles(page)).toEqual(["Site 1", "Site 2", "Site 3", "Site 4", "Site 5", "Site 6", "Site 7", "Site 8"]);
    await page.getByTestId("toolbar-ball").hover();
    await page.mouse.wheel(0, 100);
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(1);
    expect(await titles(page)).toEqual(["Site 9"]);
    await page.mouse.wheel(0, 100);
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(8);
    await page.mouse.wheel(0, -100);
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(1);
    // A fresh open starts at the first page again.
    await page.getByTestId("toolbar-ball").click();
    await expect(page.getByTestId("toolbar-view")).toHaveAttribute("data-mode", "collapsed");
    await openOrbit(page);
    expect((await titles(page))[0]).toBe("Site 1");
    expect(problems).toEqual([]);
  });

  test("items stand 106 px from the ball's centre, the first at the top; names show with the setting", async ({ page }) => {
    await orbitPage(page, [website(1), website(2), website(3), website(4)], { config: { "toolbar.bookmark_name_visible": "true" } });
    await openOrbit(page);
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(4);
    await untilStill(page.getByTestId("orbit-bookmark")); // the fly-in animation
    const ball = (await page.getByTestId("toolbar-ball").boundingBox())!;
    const centres = await page.getByTestId("orbit-bookmark").evaluateAll((els) =>
      els.map((e) => {
        const r = e.querySelector("button")!.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width };
      }),
    );
    const cx = ball.x + ball.width / 2;
    const cy = ball.y + ball.height / 2;
    expect(centres.map((c) => Math.round(Math.hypot(c.x - cx, c.y - cy)))).toEqual([106, 106, 106, 106]);
    expect(Math.round(centres[0]!.x - cx)).toBe(0);
    expect(centres[0]!.y).toBeLessThan(cy);
    expect(centres[1]!.x).toBeGreaterThan(cx);
    expect(centres[0]!.w).toBe(54);
    await expect(page.getByTestId("orbit-bookmark-title")).toHaveText(["Site 1", "Site 2", "Site 3", "Site 4"]);
  });

  test("icons: favicon, fresh local icon, built-in style, fallback texts", async ({ page }) => {
    const bookmarks = [
      { id: "w", type: "website", value: "https://www.github.com/", title: "Code", iconStyle: "auto" },
      { id: "l", type: "local", value: "C:\\Docs\\report.pdf", title: "Report", iconStyle: "auto", icon: "data:image/png;base64,AAAA" },
      { id: "b", type: "website", value: "https://x.org/", title: "Tune", iconStyle: "music" },
      { id: "n", type: "local", value: "C:\\Tools\\runme", title: "Run", iconStyle: "auto" },
      { id: "f", type: "website", value: "https://www.example.org/", title: "Ex", iconStyle: "auto" },
    ];
    // Answers depending on the argument: only github has a favicon; the pdf's icon changed.
    await orbitPage(page, bookmarks, {
      extra: `
        answers.get_website_favicon_cached = (p) => (String(p.url).includes("github") ? ${JSON.stringify(PNG)} : null);
        answers.get_local_file_icon = (p) => (String(p.path).endsWith(".pdf") ? ${JSON.stringify(PNG)} : null);
      `,
    });
    await openOrbit(page);
    const item = (id: string) => page.locator(`[data-bookmark-id="${id}"]`);
    await expect(item("w").locator("img")).toHaveAttribute("src", PNG);
    await expect(item("l").locator("img")).toHaveAttribute("src", PNG);
    await expect(item("b").locator('[data-icon="music"]')).toHaveCount(1);
    await expect(item("n")).toContainText("APP");
    await expect(item("f")).toContainText("E");
  });

  test("a click on a website opens it and closes the orbit; a refused one leaves it open", async ({ page }) => {
    await orbitPage(page, [website(1), { ...website(2), value: "https://refused.example/" }]);
    await openOrbit(page);
    await page.getByRole("button", { name: "Site 2" }).click();
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "open_toolbar_bookmark").map((c) => c.payload.target)).toEqual(["https://refused.example/"]);
    await expect(page.getByTestId("toolbar-view")).toHaveAttribute("data-mode", "orbit");
    // Site 1 opens afterwards, so a close made for the refused one would stand before its open.
    await page.getByRole("button", { name: "Site 1" }).click();
    await expect(page.getByTestId("toolbar-view")).toHaveAttribute("data-mode", "collapsed");
    const calls = (await callsOf(page)).map((c) => [c.cmd, c.payload]);
    const open = calls.findIndex(([c, p]) => c === "open_toolbar_bookmark" && (p as { target: string }).target === "https://site1.example.org/");
    const close = calls.findIndex(([c, p], i) => i > open && c === "set_toolbar_bookmark_hover" && (p as { hovered: boolean }).hovered === false);
    expect(open).toBeGreaterThanOrEqual(0);
    expect(close).toBeGreaterThan(open);
    expect(calls.slice(0, open).filter(([c, p]) => c === "set_toolbar_bookmark_hover" && (p as { hovered: boolean }).hovered === false)).toEqual([]);
  });
});

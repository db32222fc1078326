import { expect, test, type Page } from "@playwright/test";
import { routeRedirects, routeWindows } from "../src/route-table";
import { installMockBridge } from "../src/shell/mock-bridge";

const frames: Record<string, string> = {
  "/settings": "/settings/mouseskin",
  "/settings/features": "/settings/features/screenshot",
  "/settings/floatingball": "/settings/floatingball/general",
};

async function withMockBridge(page: Page) {
  await page.addInitScript(installMockBridge, {
    // Dismissed: the tutorial would open over every settings page.
    stores: { "config.json": { "onboarding.dismissed.v1": true }, "cursor.json": {} },
    answers: {
      list_native_cursor_packs: { value: [] },
      // What the whiteboard and the slide-show controls ask as they start.
      set_whiteboard_aspect_lock: { value: null },
      "plugin:window|current_label": { value: "powerpoint_nav_bottom_right" },
      // What the toolbar page asks of the native side as it starts.
      get_toolbar_expanded: { value: false },
      onboarding_guide_state: { value: null },
      set_toolbar_tool_metrics: { value: null },
      set_toolbar_hit_regions: { value: null },
    },
  });
  const problems: string[] = [];
  page.on("console", (m) => {
    // The browser's own favicon probe is not the page's doing.
    if (m.type() === "error" && !(m.text().includes("404") && m.location().url.endsWith("/favicon.ico")))
      problems.push(`console: ${m.text()} at ${m.location().url}`);
  });
  page.on("pageerror", (e) => problems.push(`page: ${e.message}`));
  page.on("request", (r) => {
    const origin = `http://127.0.0.1:${process.env.PW_PORT ?? 4173}/`;
    // Blobs the page made itself (images, workers) are of its own origin.
    if (!r.url().startsWith(origin) && !r.url().startsWith(`blob:${origin}`)) problems.push(`network: ${r.url()}`);
  });
  return problems;
}

test.describe("every route", () => {
  for (const path of Object.keys(routeWindows)) {
    test(`${path} renders without errors`, async ({ page }) => {
      const problems = await withMockBridge(page);
      await page.goto(path);
      await expect(page).toHaveTitle("ZovuDivide Desktop");
      const target = routeRedirects[path] ?? frames[path] ?? path;
      await expect(page).toHaveURL(new RegExp(`${target.replace(/[/]/g, "\\/")}$`));
      // Each page's own content is checked by that page's tests; here every route must render
      // something and raise nothing.
      // The root and the cursor window's page are empty on purpose.
      if (path === "/") await expect(page.locator("#root")).toBeEmpty();
      else if (path === "/cursor") await expect(page.locator("#root > div")).toBeEmpty();
      // The slide-show controls draw nothing until a show runs.
      else if (path === "/powerpoint") await expect(page.locator("#root")).toBeAttached();
      else await expect(page.locator("#root *:visible").first()).toBeVisible();
      expect(problems).toEqual([]);
    });
  }
});

test("route chunks load only when their route is visited", async ({ page }) => {
  await withMockBridge(page);
  const scripts: string[] = [];
  page.on("request", (r) => {
    if (r.resourceType() === "script") scripts.push(new URL(r.url()).pathname);
  });
  await page.goto("/settings/about");
  await expect(page.getByText("当前版本", { exact: false })).toBeVisible();
  expect(scripts.some((s) => /\/basic-[\w-]+\.js$/.test(s))).toBe(false);
  await page.goto("/settings/basic");
  await expect(page.getByText("开机启动")).toBeVisible();
  expect(scripts.some((s) => /\/basic-[\w-]+\.js$/.test(s))).toBe(true);
});

test("choosing a language in one window relabels the others", async ({ context }) => {
  const settings = await context.newPage();
  const other = await context.newPage();
  const problems = await withMockBridge(settings);
  await withMockBridge(other);
  await settings.goto("/settings/basic");
  await other.goto("/settings/features/powerpoint");
  const activeSection = settings.locator('aside [aria-current="page"]');
  await expect(activeSection).toHaveText("基本设置");

  await other.evaluate(() => localStorage.setItem("i18n", JSON.stringify("en")));
  await expect(activeSection).toHaveText("General");
  await expect(settings.getByText("Start with System")).toBeVisible();

  await other.evaluate(() => localStorage.setItem("i18n", JSON.stringify("es")));
  await expect(activeSection).toHaveText("General");
  await expect(settings.getByText("Iniciar con el sistema")).toBeVisible();
  // Spanish has no presentation texts: they show in Chinese.
  await other.reload();
  await expect(other.getByText("PPT 标注", { exact: true }).first()).toBeVisible();
  await expect(other.locator('aside [aria-current="page"]')).toHaveText("Funciones");
  expect(problems).toEqual([]);
});

test("a stored language that is not JSON text shows Chinese", async ({ page }) => {
  await withMockBridge(page);
  await page.addInitScript(() => localStorage.setItem("i18n", "en"));
  await page.goto("/settings/about");
  await expect(page.locator('aside [aria-current="page"]')).toHaveText("关于");
});

test("no page shows the webview's context menu", async ({ page }) => {
  await withMockBridge(page);
  await page.goto("/toolbar?view=hover-guide");
  await expect(page.getByTestId("hover-guide-bubble")).toBeVisible();
  const prevented = await page.evaluate(() => {
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  });
  expect(prevented).toBe(true);
});

test("the whiteboard kit's fonts, icons and translations are served locally", async ({ request }) => {
  for (const path of ["/tldraw/translations/zh-cn.json", "/tldraw/translations/pt-br.json", "/tldraw/icons/icon/0_merged.svg"]) {
    const response = await request.get(path);
    expect(response.status(), path).toBe(200);
  }
  const fonts = await request.get("/tldraw/fonts/Shantell_Sans-Tldrawish.woff2");
  expect(fonts.status()).toBe(200);
});

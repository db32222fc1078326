import { expect, test } from "@playwright/test";

// The devhost's two endpoints, answered by the test, to check what the page sends them.
test("over the devhost, a page calls with its window token even after a redirect dropped it from the address", async ({ page }) => {
  const invokes: Array<{ token: string | null; body: { cmd: string; id: number } }> = [];
  const streams: Array<string | null> = [];
  await page.route("**/__ipc/invoke", async (route) => {
    const body = route.request().postDataJSON();
    invokes.push({ token: await route.request().headerValue("x-devhost-token"), body });
    const value = body.cmd === "plugin:store|load" ? 0 : body.cmd === "plugin:store|get" ? [true, true] : [];
    await route.fulfill({ contentType: "application/json", body: JSON.stringify({ kind: "reply", id: body.id, ok: true, value }) });
  });
  await page.route("**/__ipc/events", async (route) => {
    streams.push(await route.request().headerValue("x-devhost-token"));
    await route.fulfill({
      contentType: "text/event-stream",
      body: 'data: {"kind":"eval","script":"document.title = \\"ran\\""}\n\n',
    });
  });
  // A selected built-in skin makes the page ask the cursor store at start.
  await page.addInitScript(() => localStorage.setItem("cursor", JSON.stringify("shou")));

  await page.goto("/settings/?devhost_token=tok-1");
  await expect(page).toHaveURL(/\/settings\/mouseskin$/);
  await expect.poll(() => invokes.map((i) => i.body.cmd)).toContain("list_native_cursor_packs");
  expect(new Set(invokes.map((i) => i.token))).toEqual(new Set(["tok-1"]));
  // The page reopens its stream whenever one ends (this one ends after its one event): each with the token.
  expect(streams.length).toBeGreaterThan(0);
  expect(new Set(streams)).toEqual(new Set(["tok-1"]));
  // A script the native side runs in the page arrives over the event stream.
  await expect(page).toHaveTitle("ran");
  // native mode on and no built-in pack of that id: the selection is cleared.
  await expect.poll(() => page.evaluate(() => localStorage.getItem("cursor"))).toBe("null");
});

import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

const API = "https://api.test";

/** Opens a page whose build names an API server; answers the installer's file as `file` (null: none). */
async function openWithReport(page: Page, file: string | null, stores: Record<string, Record<string, unknown>> = {}) {
  await withSettingsMock(page, {
    stores,
    answers: {
      "plugin:path|resolve_directory": { value: "C:\\Programs\\Tamberlo" },
      "plugin:path|join": { value: "C:\\Programs\\Tamberlo\\distribution-channel.txt" },
      "plugin:fs|exists": { value: file !== null },
      "plugin:fs|read_text_file": { value: file ?? "" },
    },
  });
  const posts: Array<{ body: unknown; type: string | null }> = [];
  await page.route("**/build-hosts.json", (route) => route.fulfill({ json: { release: "", api: API } }));
  await page.route(`${API}/v1/installations`, (route) => {
    posts.push({ body: route.request().postData(), type: route.request().headers()["content-type"] ?? null });
    return route.fulfill({ status: 500, body: "" });
  });
  await page.goto("/hotkey_conflict");
  return posts;
}

test.describe("installation report", () => {
  test("each page load posts the channel and the kept id once; the installer's file names the channel", async ({ page }) => {
    const posts = await openWithReport(page, "baidu\r\n", { "distribution.json": { installChannel: "normal" } });
    await expect.poll(() => posts.length).toBe(1);
    const stored = await storeOf(page, "distribution.json");
    expect(stored.installChannel).toBe("baidu");
    expect(stored.installationId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(posts[0]).toEqual({
      type: "application/json",
      body: JSON.stringify({ channel: "baidu", installationId: stored.installationId, appVersion: "", platform: "windows" }),
    });
    const load = (await callsOf(page)).find((c) => c.cmd === "plugin:store|load" && c.payload.path === "distribution.json");
    expect(load?.payload).toEqual({ path: "distribution.json", autoSave: false });
    const cmds = (await callsOf(page)).map((c) => c.cmd);
    expect(cmds.indexOf("plugin:store|reload")).toBeGreaterThan(cmds.indexOf("plugin:store|load"));
    expect(cmds).toContain("plugin:store|save");
    // The error answer changes nothing, and nothing more is sent on this load.
    await page.waitForTimeout(300);
    expect(posts).toHaveLength(1);
  });

  test("without the installer's file a valid stored channel and id are kept", async ({ page }) => {
    const posts = await openWithReport(page, null, { "distribution.json": { installChannel: "baidu", installationId: "kept-id" } });
    await expect.poll(() => posts.length).toBe(1);
    expect(JSON.parse(String(posts[0]!.body))).toEqual({ channel: "baidu", installationId: "kept-id", appVersion: "", platform: "windows" });
    expect(await storeOf(page, "distribution.json")).toEqual({ installChannel: "baidu", installationId: "kept-id" });
    expect((await callsOf(page)).map((c) => c.cmd)).not.toContain("plugin:fs|read_text_file");
  });
});

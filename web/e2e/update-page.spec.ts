import { expect, test, type Page } from "@playwright/test";
import { afterInputDispatched } from "./settle";
import { callsOf, commandsOf } from "./settings-mock";
import { counts, finishDownload, openUpdatePage, update } from "./update-mock";

const primary = (page: Page) => page.getByTestId("update-primary");
const later = (page: Page) => page.getByRole("button", { name: "Later" });

async function logLines(page: Page): Promise<string[]> {
  return (await callsOf(page)).filter((c) => c.cmd === "plugin:log|log").map((c) => String(c.payload.message));
}

const launchFailure = (code: number | null) => ({ kind: "windowsInstallerLaunch", code, message: `Failed to start the Windows installer: ${code}` });

test.describe("update page", () => {
  test("no update closes the window right after the check, and nothing else happens", async ({ page }) => {
    const { policyRequests } = await openUpdatePage(page, { found: null });
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
    await page.waitForTimeout(200);
    expect(policyRequests).toEqual([]);
    expect(await commandsOf(page)).not.toContain("close_windows");
    await expect(primary(page)).toHaveCount(0);
  });

  test("a policy file answering 404 shows checkFailed with Later and Retry, and Retry checks again", async ({ page }) => {
    const { policyRequests } = await openUpdatePage(page, { policy: { status: 404 } });
    await expect(page.getByRole("alert")).toHaveText("Could not check for updates. Please try again.");
    await expect(page.getByRole("alert")).toHaveCSS("color", "rgb(177, 14, 30)");
    await expect(later(page)).toBeVisible();
    await expect(primary(page)).toHaveText("Retry");
    await expect(page.getByRole("heading")).toHaveText("New Version: ...");
    expect(await logLines(page)).toEqual(["update check failed: Update policy request failed (404)"]);
    // The release is asked for and its refusal changes nothing.
    expect(await commandsOf(page)).toContain("plugin:resources|close");
    await primary(page).click();
    await expect.poll(async () => (await commandsOf(page)).filter((c) => c === "plugin:updater|check")).toHaveLength(2);
    // The policy is fetched once the check has answered, so its request comes a moment after the command.
    await expect.poll(() => [...policyRequests]).toEqual(["GET", "GET"]);
    await expect(page.getByRole("alert")).toBeVisible();
    expect(await commandsOf(page)).not.toContain("plugin:updater|download");
  });

  for (const [min, mandatory] of [
    ["2.5.5", false],
    ["2.6.0", true],
  ] as const) {
    test(`min_version ${min} with 2.5.5 running is ${mandatory ? "" : "not "}mandatory`, async ({ page }) => {
      await openUpdatePage(page, { policy: { status: 200, body: { min_version: min, note: "ignored" } } });
      await expect(page.getByRole("heading")).toHaveText("New Version: 2.6.0");
      await expect(primary(page)).toHaveText("Update Now");
      await expect(primary(page)).toBeEnabled();
      const notice = page.getByText("Please update to the latest version");
      if (mandatory) {
        await expect(notice).toHaveCSS("color", "rgb(255, 0, 0)");
        await expect(later(page)).toHaveCount(0);
        expect(await commandsOf(page)).toContain("close_windows");
      } else {
        await expect(later(page)).toBeVisible();
        await expect(notice).toHaveCount(0);
        expect(await commandsOf(page)).not.toContain("close_windows");
        await later(page).click();
        await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
      }
    });
  }

  for (const [contentLength, text, filled] of [
    [10_000, "Downloading 42.57%", true],
    [null, "Downloading…", false],
  ] as const) {
    test(`a download ${contentLength ? "with" : "without"} a content length reads "${text}"${filled ? " over a progress fill" : " without a fill"}`, async ({ page }) => {
      await openUpdatePage(page, { contentLength, autoFinish: false });
      await primary(page).click();
      await expect(primary(page)).toHaveText(text);
      await expect(primary(page)).toBeDisabled();
      await expect(later(page)).toHaveCount(0);
      const background = await primary(page).evaluate((b) => getComputedStyle(b).backgroundImage);
      if (filled) {
        expect(background).toContain("linear-gradient");
        expect(background).toContain("42.57%");
        // 42.57% is above 35%: white text.
        await expect(primary(page)).toHaveCSS("color", "rgb(255, 255, 255)");
      } else {
        expect(background).toBe("none");
      }
      await finishDownload(page);
      await expect.poll(() => commandsOf(page)).toContain("plugin:updater|install");
      const cmds = await commandsOf(page);
      expect(cmds.indexOf("prepare_update")).toBeGreaterThan(cmds.indexOf("plugin:updater|download"));
      expect(cmds.indexOf("plugin:updater|install")).toBeGreaterThan(cmds.indexOf("prepare_update"));
      expect(await logLines(page)).toContain("update 2.5.5 -> 2.6.0 download verified");
    });
  }

  test("a refused elevation prompt (1223) shows installFailed without a restart, and Retry installs without downloading", async ({ page }) => {
    await openUpdatePage(page, { installErrors: [launchFailure(1223)] });
    await primary(page).click();
    await expect(page.getByRole("alert")).toHaveText("Could not start installation. Please try again.");
    await expect(primary(page)).toHaveText("Retry");
    await primary(page).click();
    await expect.poll(() => counts(page)).toEqual({ downloads: 1, installs: 2, restarts: 0 });
    expect((await commandsOf(page)).filter((c) => c === "prepare_update")).toHaveLength(2);
    expect(await commandsOf(page)).not.toContain("plugin:process|restart");
  });

  test("another installer start failure restarts once; a failed restart shows restartFailed and never restarts again", async ({ page }) => {
    await openUpdatePage(page, { installErrors: [launchFailure(2)], restartErrors: ["restarting is not available"] });
    await primary(page).click();
    await expect(page.getByRole("alert")).toHaveText("The app could not restart automatically. You can retry the update.");
    await expect(primary(page)).toHaveText("Retry");
    expect(await logLines(page)).toEqual([
      "update 2.5.5 -> 2.6.0 download verified",
      "update 2.5.5 -> 2.6.0 installFailed: Failed to start the Windows installer: 2. Restarting the current client.",
      "update 2.5.5 -> 2.6.0 restart failed: restarting is not available",
    ]);
    await primary(page).click();
    await expect(page.getByRole("alert")).toHaveText("Could not start installation. Please try again.");
    expect(await counts(page)).toEqual({ downloads: 1, installs: 2, restarts: 1 });
  });

  test("a restart that works leaves the page restarting with its button disabled", async ({ page }) => {
    await openUpdatePage(page, { installErrors: [launchFailure(null)] });
    await primary(page).click();
    await expect(primary(page)).toHaveText("Restarting the app…");
    await expect(primary(page)).toBeDisabled();
    expect(await counts(page)).toEqual({ downloads: 1, installs: 1, restarts: 1 });
  });

  test("notes holding a script element and an onclick attribute render without them; their links open outside", async ({ page }) => {
    const body = 'Fixes\n\n<script>window.__ran = true</script>\n\n<p onclick="window.__ran = true">Click</p>\n\n[site](https://example.com/notes) [local](file:///C:/x)';
    await openUpdatePage(page, { found: { ...update, body } });
    const notes = page.getByTestId("update-notes");
    await expect(notes).toContainText("Fixes");
    expect(await notes.evaluate((n) => n.innerHTML)).not.toMatch(/script|onclick/);
    await notes.getByText("Click").click();
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
    await notes.getByRole("link", { name: "site" }).click();
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "plugin:shell|open").map((c) => c.payload)).toEqual([
      { path: "https://example.com/notes" },
    ]);
    await notes.getByText("local").click();
    await afterInputDispatched(page);
    expect((await commandsOf(page)).filter((c) => c === "plugin:shell|open")).toHaveLength(1);
    await expect(page).toHaveURL(/\/update$/);
  });

  test("Cancel during a download stops it: the page says the update was cancelled and offers Retry and Later", async ({ page }) => {
    await openUpdatePage(page, { autoFinish: false });
    await expect(page.getByTestId("update-cancel")).toHaveCount(0);
    await primary(page).click();
    await expect(primary(page)).toHaveText("Downloading 42.57%");
    const cancel = page.getByTestId("update-cancel");
    await expect(cancel).toHaveText("Cancel");
    await page.screenshot({ path: "test-results/update-downloading-with-cancel.png" });
    await cancel.click();
    await expect(page.getByRole("alert")).toHaveText("The update was cancelled.");
    await expect(cancel).toHaveCount(0);
    await expect(primary(page)).toHaveText("Retry");
    await expect(later(page)).toBeVisible();
    expect((await commandsOf(page)).filter((c) => c === "plugin:updater|cancel")).toHaveLength(1);
    expect(await commandsOf(page)).not.toContain("prepare_update");
  });

  for (const [reason, zh] of [
    ["tooSlow", "服务器响应太慢，已停止。"],
    ["signature", "安装包未通过签名校验。"],
    ["redirected", "下载地址指向了其他位置，已拒绝。"],
  ] as const) {
    test(`a download refused as ${reason} shows the failure with its reason under it`, async ({ page }) => {
      await openUpdatePage(page, { language: "zh", downloadError: { kind: "updateDownload", reason, message: `refused ${reason}` } });
      await primary(page).click();
      await expect(page.getByRole("alert")).toContainText("下载安装包失败，请重试。");
      await expect(page.getByTestId("update-reason")).toHaveText(zh);
      if (reason === "tooSlow") await page.screenshot({ path: "test-results/update-refused-too-slow.png" });
      await expect(primary(page)).toHaveText("重试");
    });
  }

  test("Chinese texts: heading, button and indeterminate download", async ({ page }) => {
    await openUpdatePage(page, { language: "zh", contentLength: null, autoFinish: false });
    await expect(page.getByRole("heading")).toHaveText("新版本: 2.6.0");
    await expect(primary(page)).toHaveText("立即更新");
    await expect(page.getByRole("button", { name: "稍后" })).toBeVisible();
    await primary(page).click();
    await expect(primary(page)).toHaveText("下载中…");
  });
});

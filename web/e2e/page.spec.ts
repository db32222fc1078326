import { expect, test } from "@playwright/test";

test("the built page renders in Chromium", async ({ page }) => {
  await page.goto("/");
  await expect(page).toHaveTitle("Tamberlo");
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Tamberlo");
  await expect(page.getByTestId("version")).toHaveText("2.5.5");
});

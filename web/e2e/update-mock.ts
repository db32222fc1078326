import type { Page } from "@playwright/test";
import { withSettingsMock, type SettingsMockOptions } from "./settings-mock";

/** How the mock native side and the mock release server answer the update page. */
export type UpdateScenario = {
  /** The updater's check: the update it offers, or null for none. */
  found?: Record<string, unknown> | null;
  /** Status and body of "/v2/manifest.json". */
  policy?: { status: number; body?: unknown };
  /** The download's content length; null sends none. */
  contentLength?: number | null;
  /** Bytes announced by the one progress event sent at once. */
  firstChunk?: number;
  /** When false, the test finishes the download with `finishDownload`. */
  autoFinish?: boolean;
  /** The download's refusal once its first progress is shown; none: it finishes. */
  downloadError?: unknown;
  /** Errors of successive installs (the last one repeats); none means the installer starts. */
  installErrors?: unknown[];
  /** Errors of successive restarts; none means it works. */
  restartErrors?: unknown[];
  /** The build's API server origin (empty: no installation report). */
  api?: string;
  stores?: SettingsMockOptions["stores"];
  language?: string;
};

export const RELEASE = "https://release.test";

export const update = { rid: 3, currentVersion: "2.5.5", version: "2.6.0", date: null, body: "Fixes" };

/** Opens "/update" against the mock bridge, the build's servers and the release server's policy file. */
export async function openUpdatePage(page: Page, scenario: UpdateScenario = {}) {
  const config = {
    found: scenario.found === undefined ? update : scenario.found,
    contentLength: scenario.contentLength === undefined ? 10_000 : scenario.contentLength,
    firstChunk: scenario.firstChunk ?? 4257,
    autoFinish: scenario.autoFinish ?? true,
    installErrors: scenario.installErrors ?? [],
    restartErrors: scenario.restartErrors ?? [],
    downloadError: scenario.downloadError ?? null,
  };
  const problems = await withSettingsMock(page, {
    language: scenario.language,
    stores: scenario.stores,
    answers: { "plugin:log|log": { value: null }, close_windows: { value: null }, prepare_update: { value: null }, "plugin:shell|open": { value: null } },
    extra: `
      const config = ${JSON.stringify(config)};
      const control = (window.__update = { downloads: 0, installs: 0, restarts: 0, cancels: 0, finish: () => {}, cancel: () => {} });
      const send = (channel, data) => bridge.push({ kind: "channel", channel, data });
      answers["plugin:updater|check"] = () => config.found;
      answers["plugin:updater|download"] = (p) =>
        new Promise((resolve, reject) => {
          control.downloads++;
          send(p.onEvent, { event: "Started", data: { contentLength: config.contentLength } });
          send(p.onEvent, { event: "Progress", data: { chunkLength: config.firstChunk } });
          // As the native side answers a cancelled transfer.
          control.cancel = () => reject({ kind: "updateDownload", reason: "cancelled", message: "cancelled: " + p.rid });
          if (config.downloadError) return void setTimeout(() => reject(config.downloadError), 20);
          control.finish = () => {
            send(p.onEvent, { event: "Finished" });
            setTimeout(() => resolve(null), 20);
          };
          if (config.autoFinish) setTimeout(control.finish, 20);
        });
      answers["plugin:updater|cancel"] = () => {
        control.cancels++;
        control.cancel();
        return null;
      };
      answers["plugin:updater|install"] = () => {
        const errors = config.installErrors;
        const error = errors[Math.min(control.installs++, errors.length - 1)];
        if (error !== undefined) throw error;
        return null;
      };
      answers["plugin:process|restart"] = () => {
        const error = config.restartErrors[control.restarts++];
        if (error !== undefined) throw error;
        return null;
      };
    `,
  });
  await page.route("**/build-hosts.json", (route) => route.fulfill({ json: { release: RELEASE, api: scenario.api ?? "" } }));
  const policy = scenario.policy ?? { status: 200, body: { min_version: "2.5.5" } };
  const policyRequests: string[] = [];
  await page.route(`${RELEASE}/v2/manifest.json`, (route) => {
    policyRequests.push(route.request().method());
    return route.fulfill({ status: policy.status, json: policy.body ?? {} });
  });
  await page.goto("/update");
  return { problems, policyRequests };
}

export function finishDownload(page: Page): Promise<void> {
  return page.evaluate(() => (window as unknown as { __update: { finish(): void } }).__update.finish());
}

export function counts(page: Page): Promise<{ downloads: number; installs: number; restarts: number }> {
  return page.evaluate(() => {
    const { downloads, installs, restarts } = (window as unknown as { __update: { downloads: number; installs: number; restarts: number } }).__update;
    return { downloads, installs, restarts };
  });
}

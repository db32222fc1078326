import type { Page } from "@playwright/test";
import { installMockBridge, type MockCall } from "../src/shell/mock-bridge";

export type SettingsMockOptions = {
  answers?: Record<string, { value: unknown } | { error: unknown }>;
  stores?: Record<string, Record<string, unknown>>;
  /** Interface language for the first load; later loads keep what the page chose. */
  language?: string;
  /** A first start: `config.json` without the tutorial's dismissal, so the tutorial opens by itself. */
  firstStart?: boolean;
  /** Script run in the page after the bridge is installed; `answers` and `bridge` are in scope. */
  extra?: string;
};

/** Installs the mock native side in every load of the page, with page-side answers where a value will not do. */
export async function withSettingsMock(page: Page, options: SettingsMockOptions = {}) {
  const answers = {
    "plugin:autostart|is_enabled": { value: false },
    "plugin:autostart|enable": { value: null },
    "plugin:autostart|disable": { value: null },
    "plugin:app|version": { value: "2.5.5" },
    "plugin:updater|check": { value: null },
    "plugin:window|start_dragging": { value: null },
    "plugin:window|minimize": { value: null },
    "plugin:window|close": { value: null },
    update_tray_menu: { value: null },
    open_update_window: { value: null },
    open_log_directory: { value: null },
    open_settings_window: { value: null },
    list_native_cursor_packs: { value: [] },
    ...options.answers,
  };
  // The tutorial opens over the settings pages until dismissed: other pages' tests start dismissed.
  const config = { ...(options.firstStart ? {} : { "onboarding.dismissed.v1": true }), ...options.stores?.["config.json"] };
  const stores = { "cursor.json": {}, ...options.stores, "config.json": config };
  const language = options.language ?? "en";
  await page.addInitScript(`(() => {
    if (localStorage.getItem("i18n") === null) localStorage.setItem("i18n", ${JSON.stringify(JSON.stringify(language))});
    const answers = ${JSON.stringify(answers)};
    const bridge = (${installMockBridge.toString()})({ answers, stores: ${JSON.stringify(stores)} }, window);
    ${options.extra ?? ""}
  })();`);
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(`page: ${e.message}`));
  return problems;
}

export function callsOf(page: Page): Promise<MockCall[]> {
  return page.evaluate(() => (window as unknown as { __tamberloMockBridge: { calls: MockCall[] } }).__tamberloMockBridge.calls);
}

export async function allCommandsOf(page: Page): Promise<string[]> {
  return (await callsOf(page)).map((c) => c.cmd);
}

/** The calls made, less the store and event plumbing. */
export async function commandsOf(page: Page): Promise<string[]> {
  return (await callsOf(page)).map((c) => c.cmd).filter((c) => !c.startsWith("plugin:store|") && !c.startsWith("plugin:event|"));
}

export function storeOf(page: Page, name: string): Promise<Record<string, unknown>> {
  return page.evaluate(
    (n) => (window as unknown as { __tamberloMockBridge: { stores: Record<string, Record<string, unknown>> } }).__tamberloMockBridge.stores[n] ?? {},
    name,
  );
}

import { buildHosts } from "../../shell/build-hosts";
import { Channel, invoke } from "../../shell/ipc";
import { LogLevel, logNative } from "../../shell/log";
import type { DownloadEvent, UpdateInfo, UpdatePort } from "./update-flow";

/** The update page's calls: the shell's updater, process and window plug-ins and the release server. */
export const nativeUpdatePort: UpdatePort = {
  async check() {
    return ((await invoke("plugin:updater|check")) as UpdateInfo | null) ?? null;
  },
  async download(update, onEvent) {
    const channel = new Channel<DownloadEvent>(onEvent);
    try {
      await invoke("plugin:updater|download", { rid: update.rid, onEvent: channel });
    } finally {
      channel.close();
    }
  },
  async install(update) {
    await invoke("plugin:updater|install", { rid: update.rid });
  },
  async release(update) {
    await invoke("plugin:resources|close", { rid: update.rid });
  },
  async fetchPolicy(signal) {
    const { release } = await buildHosts();
    if (!release) throw new Error("this build names no release server");
    return fetch(`${release}/v2/manifest.json`, { cache: "no-store", signal });
  },
  async cancel() {
    await invoke("plugin:updater|cancel");
  },
  async closeWindows() {
    await invoke("close_windows");
  },
  async prepareUpdate() {
    await invoke("prepare_update");
  },
  async restart() {
    await invoke("plugin:process|restart");
  },
  async closeSelf() {
    await invoke("plugin:window|close");
  },
  log(level, line) {
    logNative(level === "error" ? LogLevel.error : LogLevel.info, line);
  },
};

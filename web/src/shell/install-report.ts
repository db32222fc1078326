import { buildHosts } from "./build-hosts";
import { invoke } from "./ipc";
import { Store } from "./store";

/**
 * The installation report: once per page load, each page tells the vendor's API server which
 * distribution channel this installation came from, under an id made once and kept in
 * `distribution.json`.
 */

export type InstallChannel = "normal" | "baidu";

export const DISTRIBUTION_STORE = "distribution.json";
const INSTALLER_FILE = "distribution-channel.txt";
// One lock for every window of the origin: windows loading together at a first start must not
// each make an id of their own.
const ID_LOCK = "tamberlo.installation-id";

export function isInstallChannel(value: unknown): value is InstallChannel {
  return value === "normal" || value === "baidu";
}

/** The channel the installer's file names, or null when it names none. */
export function installerChannelOf(text: string | null): InstallChannel | null {
  const trimmed = text?.trim();
  return isInstallChannel(trimmed) ? trimmed : null;
}

/** The installer's file first; then a "baidu" build; then what was stored; else the build's own. */
export function resolveChannel(installer: InstallChannel | null, build: string, stored: unknown): InstallChannel {
  const buildChannel: InstallChannel = isInstallChannel(build) ? build : "normal";
  if (installer) return installer;
  if (buildChannel === "baidu") return "baidu";
  if (isInstallChannel(stored)) return stored;
  return buildChannel;
}

/** A random version 4 UUID; without a generator, the time in milliseconds and random digits. */
export function newInstallationId(random: { randomUUID?: () => string } | undefined = globalThis.crypto): string {
  if (typeof random?.randomUUID === "function") return random.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

export type ReportBody = { channel: InstallChannel; installationId: string; appVersion: ""; platform: "windows" };

export type ReportStore = {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
  reload(): Promise<void>;
};

/** What the report needs of the shell, the page and the network. */
export interface ReportPort {
  apiOrigin(): Promise<string>;
  buildChannel: string;
  /** The text of the installer's file, null when there is none; throws when it cannot be read. */
  readInstallerFile(): Promise<string | null>;
  openStore(): Promise<ReportStore>;
  exclusive<T>(work: () => Promise<T>): Promise<T>;
  newId(): string;
  post(url: string, body: string): Promise<void>;
}

/** Runs the report once; never throws (failures go to the console). Answers the body it sent. */
export async function reportInstallation(port: ReportPort): Promise<ReportBody | null> {
  try {
    const api = await port.apiOrigin();
    // A build that names no API server reports nothing.
    if (!api) return null;
    let installer: InstallChannel | null = null;
    try {
      installer = installerChannelOf(await port.readInstallerFile());
    } catch (e) {
      console.warn("Failed to read installer distribution channel", e);
    }
    const body = await port.exclusive(async () => {
      const store = await port.openStore();
      await store.reload();
      const channel = resolveChannel(installer, port.buildChannel, await store.get("installChannel"));
      await store.set("installChannel", channel);
      let id = await store.get("installationId");
      if (typeof id !== "string" || id === "") {
        id = port.newId();
        await store.set("installationId", id);
      }
      await store.save();
      return { channel, installationId: id as string, appVersion: "", platform: "windows" } satisfies ReportBody;
    });
    await port.post(`${api}/v1/installations`, JSON.stringify(body));
    return body;
  } catch (e) {
    console.warn("Failed to report installation", e);
    return null;
  }
}

async function readInstallerFile(): Promise<string | null> {
  const folder = (await invoke("plugin:path|resolve_directory", { directory: "resource" })) as string;
  const path = (await invoke("plugin:path|join", { paths: [folder, INSTALLER_FILE] })) as string;
  if (!(await invoke("plugin:fs|exists", { path }))) return null;
  return (await invoke("plugin:fs|read_text_file", { path })) as string;
}

export const nativeReportPort: ReportPort = {
  apiOrigin: async () => (await buildHosts()).api,
  buildChannel: __TAMBERLO_BUILD_CHANNEL__,
  readInstallerFile,
  openStore: () => Store.load(DISTRIBUTION_STORE, { autoSave: false }),
  exclusive: <T>(work: () => Promise<T>) => (navigator.locks ? (navigator.locks.request(ID_LOCK, work) as Promise<T>) : work()),
  newId: () => newInstallationId(),
  post: async (url, body) => {
    const answer = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body });
    // A refusal is a failure of the report, logged like any other.
    if (!answer.ok) throw new Error(`the installation report answered HTTP ${answer.status}`);
  },
};

let reported = false;

/** The root component's call: the first one of a page load reports, later ones do nothing. */
export function reportInstallationOnce(port: ReportPort = nativeReportPort): void {
  if (reported) return;
  reported = true;
  void reportInstallation(port);
}

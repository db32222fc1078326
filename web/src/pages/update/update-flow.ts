import { notesHtml } from "./notes";
import { errorText, isInstallerLaunchFailure, isMandatory, type UpdateErrorKey, type UpdateStatus } from "./update-logic";

/** The updater's description of an available update. */
export type UpdateInfo = { rid: number; currentVersion: string; version: string; date?: string | null; body?: string | null };

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** The answer of the policy request, as much of it as the check reads. */
export type PolicyAnswer = { ok: boolean; status: number; json(): Promise<unknown> };

/** What the page needs of the native side and the network. */
export interface UpdatePort {
  check(): Promise<UpdateInfo | null>;
  download(update: UpdateInfo, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(update: UpdateInfo): Promise<void>;
  release(update: UpdateInfo): Promise<void>;
  fetchPolicy(): Promise<PolicyAnswer>;
  closeWindows(): Promise<void>;
  prepareUpdate(): Promise<void>;
  restart(): Promise<void>;
  closeSelf(): Promise<void>;
  log(level: "info" | "error", line: string): void;
}

export type UpdateState = {
  status: UpdateStatus;
  error: UpdateErrorKey | null;
  mandatory: boolean;
  total: number;
  received: number;
  newVersion: string;
  notes: string;
  /** The window asked to close itself: nothing else will happen. */
  closing: boolean;
};

export const initialUpdateState: UpdateState = {
  status: "checking",
  error: null,
  mandatory: false,
  total: 0,
  received: 0,
  newVersion: "",
  notes: "",
  closing: false,
};

/** The update window's check and update run, with the state the page shows. */
export class UpdateFlow {
  private state: UpdateState = initialUpdateState;
  private held: UpdateInfo | null = null;
  private busy = false;
  private downloaded = false;
  private restartTried = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly port: UpdatePort) {}

  snapshot = (): UpdateState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<UpdateState>): void {
    this.state = { ...this.state, ...change };
    for (const l of [...this.listeners]) l();
  }

  private log(level: "info" | "error", line: string): void {
    try {
      this.port.log(level, line);
    } catch {
      // A failed log line changes nothing.
    }
  }

  async check(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.set({ status: "checking", error: null });
    let found: UpdateInfo | null = null;
    try {
      found = await this.port.check();
      if (!found) {
        this.set({ closing: true });
        await this.port.closeSelf();
        return;
      }
      const answer = await this.port.fetchPolicy();
      if (!answer.ok) throw new Error(`Update policy request failed (${answer.status})`);
      const mandatory = isMandatory(found.currentVersion, await answer.json());
      const notes = notesHtml(found.body);
      this.set({ mandatory });
      if (mandatory) await this.port.closeWindows();
      this.held = found;
      this.downloaded = false;
      this.set({ newVersion: found.version, notes });
    } catch (e) {
      this.log("error", `update check failed: ${errorText(e)}`);
      if (found) this.port.release(found).catch(() => {});
      this.set({ error: "checkFailed", closing: false });
    } finally {
      this.busy = false;
      if (!this.state.closing) this.set({ status: "ready" });
    }
  }

  /** The primary button: checks again while no update is held, else downloads and installs. */
  async run(): Promise<void> {
    if (this.busy) return;
    const update = this.held;
    if (!update) return this.check();
    this.busy = true;
    this.set({ error: null });
    const versions = `${update.currentVersion} -> ${update.version}`;
    let stage: UpdateErrorKey = "downloadFailed";
    let restarted = false;
    try {
      if (!this.downloaded) {
        this.set({ status: "downloading", total: 0, received: 0 });
        await this.port.download(update, (event) => {
          if (event.event === "Started") this.set({ total: event.data.contentLength ?? 0 });
          else if (event.event === "Progress") this.set({ received: this.state.received + event.data.chunkLength });
        });
        this.downloaded = true;
        this.log("info", `update ${versions} download verified`);
      }
      stage = "prepareFailed";
      this.set({ status: "preparing" });
      await this.port.prepareUpdate();
      stage = "installFailed";
      this.set({ status: "installing" });
      await this.port.install(update);
    } catch (e) {
      const line = `update ${versions} ${stage}: ${errorText(e)}`;
      this.set({ error: stage });
      if (stage === "installFailed" && isInstallerLaunchFailure(e) && !this.restartTried) {
        this.restartTried = true;
        this.set({ status: "restarting" });
        this.log("error", `${line}. Restarting the current client.`);
        try {
          await this.port.restart();
          restarted = true;
        } catch (restartError) {
          this.log("error", `update ${versions} restart failed: ${errorText(restartError)}`);
          this.set({ error: "restartFailed" });
        }
      } else {
        this.log("error", line);
      }
    } finally {
      if (!restarted) {
        this.busy = false;
        this.set({ status: "ready" });
      }
    }
  }
}

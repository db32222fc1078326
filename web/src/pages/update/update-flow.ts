import { notesHtml } from "./notes";
import {
  errorText,
  isInstallerLaunchFailure,
  isMandatory,
  refusalReason,
  wasCancelled,
  type RefusalReason,
  type UpdateErrorKey,
  type UpdateStatus,
} from "./update-logic";

/** The policy document is small: past this the server is too slow (the feed and installer have native deadlines). */
export const POLICY_DEADLINE_MS = 60_000;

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
  fetchPolicy(signal: AbortSignal): Promise<PolicyAnswer>;
  /** Ends the native check or download under way; it then fails as cancelled. */
  cancel(): Promise<void>;
  closeWindows(): Promise<void>;
  prepareUpdate(): Promise<void>;
  restart(): Promise<void>;
  closeSelf(): Promise<void>;
  log(level: "info" | "error", line: string): void;
}

export type UpdateState = {
  status: UpdateStatus;
  error: UpdateErrorKey | null;
  /** Why the failure in `error` happened, when the native side says. */
  reason: RefusalReason | null;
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
  reason: null,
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
  private cancelling = false;
  private policyRequest: AbortController | null = null;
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

  /** While checking or downloading: stops the transfer (the native side removes a partial file). */
  async cancel(): Promise<void> {
    if (this.state.status !== "checking" && this.state.status !== "downloading") return;
    if (this.state.closing || this.cancelling) return;
    this.cancelling = true;
    this.policyRequest?.abort(new Error("cancelled: the update policy"));
    try {
      await this.port.cancel();
    } catch (e) {
      this.log("error", `update cancel failed: ${errorText(e)}`);
    }
  }

  /** The failure's key and reason; a cancel the user asked for reads as such. */
  private failed(stage: UpdateErrorKey, e: unknown): Partial<UpdateState> {
    if (this.cancelling || wasCancelled(e)) return { error: "cancelled", reason: null };
    return { error: stage, reason: refusalReason(e) };
  }

  private async policy(): Promise<PolicyAnswer> {
    const request = new AbortController();
    this.policyRequest = request;
    const timer = setTimeout(() => request.abort(new Error(`timed out: the update policy took longer than ${POLICY_DEADLINE_MS / 1000} s`)), POLICY_DEADLINE_MS);
    try {
      return await this.port.fetchPolicy(request.signal);
    } catch (e) {
      throw request.signal.aborted ? request.signal.reason : e;
    } finally {
      clearTimeout(timer);
      this.policyRequest = null;
    }
  }

  async check(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.cancelling = false;
    this.set({ status: "checking", error: null, reason: null });
    let found: UpdateInfo | null = null;
    try {
      found = await this.port.check();
      if (this.cancelling) throw new Error("cancelled: the update check");
      if (!found) {
        this.set({ closing: true });
        await this.port.closeSelf();
        return;
      }
      const answer = await this.policy();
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
      this.set({ ...this.failed("checkFailed", e), closing: false });
    } finally {
      this.busy = false;
      this.cancelling = false;
      if (!this.state.closing) this.set({ status: "ready" });
    }
  }

  /** The primary button: checks again while no update is held, else downloads and installs. */
  async run(): Promise<void> {
    if (this.busy) return;
    const update = this.held;
    if (!update) return this.check();
    this.busy = true;
    this.cancelling = false;
    this.set({ error: null, reason: null });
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
      // A cancel that came as the last byte did: nothing is handed over.
      if (this.cancelling) throw new Error("cancelled: the update");
      stage = "prepareFailed";
      this.set({ status: "preparing" });
      await this.port.prepareUpdate();
      stage = "installFailed";
      this.set({ status: "installing" });
      await this.port.install(update);
    } catch (e) {
      const line = `update ${versions} ${stage}: ${errorText(e)}`;
      this.set(stage === "downloadFailed" ? this.failed(stage, e) : { error: stage, reason: null });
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
      this.cancelling = false;
      if (!restarted) {
        this.busy = false;
        this.set({ status: "ready" });
      }
    }
  }
}

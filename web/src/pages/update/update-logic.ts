import semverLt from "semver/functions/lt";

export type UpdateStatus = "checking" | "ready" | "downloading" | "preparing" | "installing" | "restarting";
export type UpdateErrorKey = "checkFailed" | "downloadFailed" | "prepareFailed" | "installFailed" | "restartFailed" | "cancelled";
/** Why a check or download was refused, shown under the failure's text. */
export type RefusalReason = "signature" | "size" | "interrupted" | "redirected" | "tooSlow";

const REASONS: readonly string[] = ["signature", "size", "interrupted", "redirected", "tooSlow"];
/** How the native side's texts of a transfer that ran out of time or was cancelled begin. */
const TIMED_OUT = "timed out: ";
const CANCELLED = "cancelled: ";

/** What the user refuses at the elevation prompt: the installer never started, on purpose. */
const CANCELLED_BY_USER = 1223;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/** A failure as one line: its `message` when it carries one, else its text. */
export function errorText(error: unknown): string {
  if (isObject(error) && "message" in error) return String(error.message);
  return String(error);
}

/** The reason a refused download (`updateDownload`) or check names; null when it names none. */
export function refusalReason(error: unknown): RefusalReason | null {
  if (isObject(error) && error.kind === "updateDownload" && typeof error.reason === "string" && REASONS.includes(error.reason))
    return error.reason as RefusalReason;
  return errorText(error).startsWith(TIMED_OUT) ? "tooSlow" : null;
}

/** The transfer ended because the user cancelled it. */
export function wasCancelled(error: unknown): boolean {
  if (isObject(error) && error.kind === "updateDownload") return error.reason === "cancelled";
  return errorText(error).startsWith(CANCELLED);
}

/** The installer could not be started for a reason other than the user's refusal. */
export function isInstallerLaunchFailure(error: unknown): boolean {
  if (!isObject(error) || error.kind !== "windowsInstallerLaunch") return false;
  return !("code" in error) || error.code !== CANCELLED_BY_USER;
}

/** Share of the download received, 0 to 100; 0 while the size is unknown. */
export function percentOf(received: number, total: number): number {
  return total > 0 ? Math.min((received / total) * 100, 100) : 0;
}

export function formatPercent(percent: number): string {
  return percent.toFixed(2);
}

/** The translation key and values of the primary button's text. */
export function primaryLabel(
  status: UpdateStatus,
  error: UpdateErrorKey | null,
  received: number,
  total: number,
): { key: string; values?: Record<string, string> } {
  switch (status) {
    case "checking":
    case "ready":
      return { key: error ? "update.retry" : "update.updateNow" };
    case "downloading":
      return total > 0
        ? { key: "update.downloading", values: { progress: formatPercent(percentOf(received, total)) } }
        : { key: "update.downloadingIndeterminate" };
    case "preparing":
      return { key: "update.preparing" };
    case "installing":
      return { key: "update.installing" };
    case "restarting":
      return { key: "update.restarting" };
  }
}

const ACCENT = "#E3AF86";
const TRACK = "#F4F4F4";

/** The primary button's background and whether its text turns white (a known-size download). */
export function progressFill(status: UpdateStatus, received: number, total: number): { background: string; light: boolean } | null {
  if (status !== "downloading" || total <= 0) return null;
  const percent = percentOf(received, total);
  return {
    background: `linear-gradient(to right, ${ACCENT} 0%, ${ACCENT} ${percent}%, ${TRACK} ${percent}%, ${TRACK} 100%)`,
    light: percent > 35,
  };
}

/**
 * Whether the running version may no longer be used. The policy document must name a valid
 * `min_version`; an invalid version on either side throws, which fails the check.
 */
export function isMandatory(currentVersion: string, policy: unknown): boolean {
  const min = isObject(policy) ? policy.min_version : undefined;
  if (typeof min !== "string") throw new Error("Update policy has no min_version");
  return semverLt(currentVersion, min);
}

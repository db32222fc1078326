import { useEffect, useState } from "react";
import type { TrialRequest } from "../../shell/command-types";
import { invoke, listen } from "../../shell/ipc";

export type TrialView = { trial: TrialRequest | null; ready: boolean };

/**
 * Follows the running try-out: reads it once listening to its change event, on every change and
 * on every focus of the window. Reads are numbered; only the newest read's answer counts, so a
 * slow old answer never replaces a newer one. `stop` ends it.
 */
export function followTrial(onChange: (view: TrialView) => void, target: Pick<Window, "addEventListener" | "removeEventListener"> = window) {
  let view: TrialView = { trial: null, ready: false };
  let latest = 0;
  let stopped = false;
  const read = async () => {
    const request = ++latest;
    try {
      const trial = (await invoke("onboarding_trial_state")) ?? null;
      if (stopped || request !== latest) return;
      view = { trial, ready: true };
    } catch (e) {
      if (stopped || request !== latest) return;
      console.error("读取新手引导体验状态失败", e);
      view = { trial: view.trial, ready: false };
    }
    onChange(view);
  };
  let unlisten: (() => void) | null = null;
  try {
    unlisten = listen("onboarding-trial-changed", () => void read());
  } catch (e) {
    console.error("监听新手引导体验状态失败", e);
  }
  void read();
  const onFocus = () => void read();
  target.addEventListener("focus", onFocus);
  return {
    read,
    stop: () => {
      stopped = true;
      unlisten?.();
      target.removeEventListener("focus", onFocus);
    },
  };
}

/** The current try-out for a page (the tutorial dialog, the pen canvas, the whiteboard). */
export function useTrial(): TrialView {
  const [view, setView] = useState<TrialView>({ trial: null, ready: false });
  useEffect(() => followTrial(setView).stop, []);
  return view;
}

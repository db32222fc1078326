import { useEffect, useState } from "react";
import type { TrialRequest } from "../shell/commands.gen";
import { invoke, listen } from "../shell/ipc";

/**
 * The tutorial's try-out, read at start, on each change event and when the window gains focus:
 * undefined until the first answer, null when none runs. A failed read counts as none.
 */
export function useTrial(): TrialRequest | null | undefined {
  const [trial, setTrial] = useState<TrialRequest | null | undefined>(undefined);
  useEffect(() => {
    let gone = false;
    const read = () =>
      invoke("onboarding_trial_state").then(
        (state) => !gone && setTrial((state as TrialRequest | null) ?? null),
        (e) => {
          console.warn("onboarding_trial_state failed", e);
          if (!gone) setTrial((t) => (t === undefined ? null : t));
        },
      );
    const stop = listen("onboarding-trial-changed", () => void read());
    window.addEventListener("focus", read);
    void read();
    return () => {
      gone = true;
      stop();
      window.removeEventListener("focus", read);
    };
  }, []);
  return trial;
}

import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import type { PowerPointState } from "../shell/command-types";
import { invoke, listen } from "../shell/ipc";

/**
 * The page's copy of the native presentation state. States arrive from two roads (the event and
 * the status answer) in any order; the revision says which is newer. An equal revision is taken
 * too: the status answer that repeats the last event changes nothing.
 */
export class PresentationMirror {
  private lastRevision = -1;
  private last: PowerPointState | undefined;

  get current(): PowerPointState | undefined {
    return this.last;
  }

  /** The accepted state, or undefined when it is older than the one held. */
  accept(next: PowerPointState | null | undefined): { state: PowerPointState; bindingChanged: boolean } | undefined {
    if (!next || typeof next.revision !== "number" || next.revision < this.lastRevision) return undefined;
    const previous = this.last;
    this.last = next;
    this.lastRevision = next.revision;
    return { state: next, bindingChanged: bindingChanged(previous, next) };
  }
}

/** Whether the page the canvas binds its ink to differs between two states. */
export function bindingChanged(previous: PowerPointState | undefined, next: PowerPointState): boolean {
  return (
    !previous ||
    previous.connected !== next.connected ||
    previous.sessionId !== next.sessionId ||
    previous.slideId !== next.slideId ||
    previous.pageEpoch !== next.pageEpoch ||
    previous.documentKey !== next.documentKey
  );
}

/**
 * Follows "powerpoint-state" and asks for the status once the subscription is in place. With
 * `flush`, a state that changes the binding is on the page before the event handler returns, so
 * the canvas never draws one slide's ink over the next.
 */
export function followPowerPointState(
  onState: (state: PowerPointState, bindingChanged: boolean) => void,
  consoleText = "PowerPoint status unavailable",
): () => void {
  const mirror = new PresentationMirror();
  let mounted = true;
  const take = (next: PowerPointState | null | undefined) => {
    if (!mounted) return;
    const accepted = mirror.accept(next);
    if (accepted) onState(accepted.state, accepted.bindingChanged);
  };
  const stop = listen<PowerPointState>("powerpoint-state", ({ payload }) => take(payload));
  // listen registers locally at once, so no state sent between the two is missed; the status is asked right after.
  invoke("powerpoint_status").then(take, (e) => {
    if (mounted) console.warn(consoleText, e);
  });
  return () => {
    mounted = false;
    stop();
  };
}

export function usePowerPointState(flush = false): PowerPointState | undefined {
  const [state, setState] = useState<PowerPointState | undefined>(undefined);
  useEffect(
    () =>
      followPowerPointState((next, changed) => {
        if (flush && changed) flushSync(() => setState(next));
        else setState(next);
      }),
    [flush],
  );
  return state;
}

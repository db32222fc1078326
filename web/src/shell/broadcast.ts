/** Broadcast channels between the pages of all windows. */
export const PENCIL_CHANNEL = "pencil-channel";
export const ONBOARDING_CANVAS_ACTIONS = "onboarding-canvas-actions";
export const COUNTDOWN_CHANNEL = "zovudivide-countdown";

export type PencilMessage =
  | { name: "undo" }
  | { name: "clear"; scope?: "current" | "all"; preserveText?: boolean }
  | { name: "image" };

export type OnboardingCanvasAction = { name: "undo" } | { name: "clear"; scope?: "current" | "all"; preserveText?: boolean };

export type ChannelName = typeof PENCIL_CHANNEL | typeof ONBOARDING_CANVAS_ACTIONS | typeof COUNTDOWN_CHANNEL;

/** A typed view of one broadcast channel; `close` must be called when the page no longer needs it. */
export function openChannel<T>(name: ChannelName, onMessage?: (message: T) => void) {
  const channel = new BroadcastChannel(name);
  if (onMessage) channel.onmessage = (event: MessageEvent<T>) => onMessage(event.data);
  return {
    post: (message: T) => channel.postMessage(message),
    close: () => channel.close(),
  };
}

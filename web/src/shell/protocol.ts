// Messages between a page and the native side (both webview backends).

export type InvokeMessage = {
  kind: "invoke";
  id: number;
  cmd: string;
  payload?: unknown;
  bytes?: string;
};

export type ReplyMessage =
  | { kind: "reply"; id: number; ok: true; value: unknown }
  | { kind: "reply"; id: number; ok: false; error: unknown };

// `target` is set when the native side addressed the event to one window label.
export type EventMessage = { kind: "event"; event: string; payload: unknown; target?: string };
export type EvalMessage = { kind: "eval"; script: string };
export type WebMessage = { kind: "message"; data: unknown };
export type ChannelMessage = { kind: "channel"; channel: number; data: unknown };

export type NativeMessage = ReplyMessage | EventMessage | EvalMessage | WebMessage | ChannelMessage;

/** One way of reaching the native side. */
export interface Transport {
  readonly name: string;
  /** Resolves with the command's value, rejects with its error value. */
  invoke(cmd: string, payload: unknown): Promise<unknown>;
  /** Receives every message the native side pushes to this page. */
  onMessage(handler: (message: NativeMessage) => void): void;
}

export function isNativeMessage(value: unknown): value is NativeMessage {
  if (typeof value !== "object" || value === null) return false;
  const kind = (value as { kind?: unknown }).kind;
  return kind === "reply" || kind === "event" || kind === "eval" || kind === "message" || kind === "channel";
}

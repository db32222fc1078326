import type { CommandArgs, CommandResult } from "./command-types";
import type { NativeMessage, Transport } from "./protocol";
import { detectTransport } from "./transports";

let transport: Transport | undefined;

type Listener = { id: number; event: string; target?: string; handler: (e: ShellEvent) => void };
const listeners = new Map<number, Listener>();
const channels = new Map<number, (data: unknown) => void>();
const webMessageHandlers = new Set<(data: unknown) => void>();
let nextListenerId = 1;
let nextChannelId = 1;
let listenRefusalShown = false;

export type ShellEvent<T = unknown> = { event: string; id: number; payload: T };
export type UnlistenFn = () => void;

function dispatch(message: NativeMessage): void {
  switch (message.kind) {
    case "event":
      for (const l of [...listeners.values()]) {
        if (l.event !== message.event) continue;
        if (l.target !== undefined && l.target !== message.target) continue;
        l.handler({ event: message.event, id: l.id, payload: message.payload });
      }
      break;
    case "channel":
      channels.get(message.channel)?.(message.data);
      break;
    case "message":
      for (const h of [...webMessageHandlers]) h(message.data);
      break;
    case "eval":
      try {
        // Indirect eval: the script runs in the page's global scope, as a host-run script does.
        (0, eval)(message.script);
      } catch (e) {
        console.error("native script failed:", e);
      }
      break;
    case "reply":
      break;
  }
}

/** Connects the page to a transport; without a call, the window's own host is detected on first use. */
export function useTransport(next: Transport): void {
  transport = next;
  transport.onMessage(dispatch);
}

/** Picks the window's host now, before anything (a redirect) can change the page's address. */
export function connectToHost(): void {
  current();
}

function current(): Transport {
  if (!transport) useTransport(detectTransport(window as never));
  return transport!;
}

/** Whether the page runs inside the program (a webview, the development host or the mock), not in a plain tab. */
export function insideDesktopShell(): boolean {
  return current().name !== "detached";
}

/** Forgets subscriptions and the transport (tests). */
export function resetIpcForTests(): void {
  transport = undefined;
  listeners.clear();
  channels.clear();
  webMessageHandlers.clear();
  listenRefusalShown = false;
  nextListenerId = 1;
}

/**
 * Calls a native command: the application's own by snake_case name, a plug-in's as
 * "plugin:<key>|<cmd>". Rejects with the command's error value; no retry, no time-out.
 */
export function invoke<C extends string>(cmd: C, args?: CommandArgs<C>): Promise<CommandResult<C>> {
  return current().invoke(cmd, args ?? {}) as Promise<CommandResult<C>>;
}

/**
 * Subscribes to a native event; `target` keeps only events addressed to that window label. The
 * native side is told too (it sends a window only the events its page listens to); until it has
 * answered, events can already arrive for other subscriptions of the same page.
 */
/** `refused`, when given, hears why the subscription failed instead of the generic warning. */
export function listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void, target?: string, refused?: (e: unknown) => void): UnlistenFn {
  current();
  const id = nextListenerId++;
  listeners.set(id, { id, event, target, handler: handler as (e: ShellEvent) => void });
  let stopped = false;
  let nativeId: number | undefined;
  const unlistenNative = (eventId: number) => {
    invoke("plugin:event|unlisten", { event, eventId }).catch((e) => console.warn("unlisten failed:", event, e));
  };
  invoke("plugin:event|listen", { event, target, handler: id }).then(
    (answer) => {
      nativeId = answer as number;
      if (stopped) unlistenNative(nativeId);
    },
    (e) => {
      // Refused (a window in no capability set): this subscription will never hear anything.
      listeners.delete(id);
      if (refused) {
        refused(e);
      } else if (!listenRefusalShown) {
        listenRefusalShown = true;
        console.warn("event listening is not available in this window:", e);
      }
    },
  );
  return () => {
    if (stopped) return;
    stopped = true;
    listeners.delete(id);
    if (nativeId !== undefined) unlistenNative(nativeId);
  };
}

export function once<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void, target?: string): UnlistenFn {
  const stop = listen<T>(
    event,
    (e) => {
      stop();
      handler(e);
    },
    target,
  );
  return stop;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke("plugin:event|emit", { event, payload }) as Promise<void>;
}

export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke("plugin:event|emit_to", { target: label, event, payload }) as Promise<void>;
}

/** Web messages the native side posts to this page (the canvas page uses one). */
export function onWebMessage(handler: (data: unknown) => void): UnlistenFn {
  current();
  webMessageHandlers.add(handler);
  return () => {
    webMessageHandlers.delete(handler);
  };
}

/**
 * A stream of results for one command (download progress): pass it in the command's arguments;
 * it travels as its id and receives every channel message sent to that id.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (data: T) => void;

  constructor(onmessage: (data: T) => void = () => {}) {
    current();
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    channels.set(this.id, (data) => this.onmessage(data as T));
  }

  close(): void {
    channels.delete(this.id);
  }

  toJSON(): number {
    return this.id;
  }
}

import { invoke } from "./ipc";

/** Levels of the native log, as its log command numbers them. */
export const LogLevel = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;

/** Writes one line into the program's log; a page without a host only prints it. */
export function logNative(level: (typeof LogLevel)[keyof typeof LogLevel], message: string): void {
  invoke("plugin:log|log", { level, message }).catch(() => console.warn(message));
}

export const logWarn = (message: string) => logNative(LogLevel.warn, message);

import { LogLevel, logNative } from "../shell/log";

/** One page log line: the prefix, the label, a blank and the fields as JSON. */
export function pageLine(prefix: string, label: string, fields: Record<string, unknown>): string {
  return `${prefix}${label} ${JSON.stringify(fields)}`;
}

export function logPage(prefix: string, label: string, fields: Record<string, unknown>, warn = false): void {
  logNative(warn ? LogLevel.warn : LogLevel.info, pageLine(prefix, label, fields));
}

export const logZoom = (label: string, fields: Record<string, unknown>, warn = false) => logPage("[screenzoom] ", label, fields, warn);

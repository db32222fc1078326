import { LogLevel, logNative } from "../shell/log";

/** One page log line: the prefix, the label, a blank and the fields as JSON. */
export function pageLine(prefix: string, label: string, fields: Record<string, unknown>): string {
  return `${prefix}${label} ${JSON.stringify(fields)}`;
}

type Line = { level: (typeof LogLevel)[keyof typeof LogLevel]; message: string };

/**
 * Lines wait for the end of the task that wrote them and then go out in their order: each is a
 * page call, which costs the page a few milliseconds to make on a busy machine, and the lines are
 * written in the middle of work that matters more (the editor's mount, a stroke's end).
 */
export function lineQueue(send: (line: Line) => void, later: (run: () => void) => void = (run) => setTimeout(run, 0)): (line: Line) => void {
  let queued: Line[] = [];
  return (line) => {
    queued.push(line);
    if (queued.length > 1) return;
    later(() => {
      const lines = queued;
      queued = [];
      for (const l of lines) send(l);
    });
  };
}

const queueLine = lineQueue(({ level, message }) => logNative(level, message));

export function logPage(prefix: string, label: string, fields: Record<string, unknown>, warn = false): void {
  queueLine({ level: warn ? LogLevel.warn : LogLevel.info, message: pageLine(prefix, label, fields) });
}

export const logZoom = (label: string, fields: Record<string, unknown>, warn = false) => logPage("[screenzoom] ", label, fields, warn);

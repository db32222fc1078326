import { useStore, type WritableAtom } from "jotai";
import { useEffect, useRef, useState } from "react";

/**
 * The order of one field's command answers: each change gets a ticket, and an answer counts only
 * when no later ticket has been answered yet, so an older slider value never overwrites a newer one.
 */
export class AnswerOrder {
  private sent = 0;
  private applied = 0;
  private open = 0;

  send(): number {
    this.open += 1;
    return ++this.sent;
  }

  /** The command for the ticket answered (ok or not); true when its value is the newest answered. */
  answered(ticket: number, ok: boolean): boolean {
    this.open -= 1;
    if (!ok || ticket <= this.applied) return false;
    this.applied = ticket;
    return true;
  }

  get pending(): boolean {
    return this.open > 0;
  }
}

/**
 * A control whose change must reach the running tool first: the command is sent with the new value
 * and, once it has succeeded, the record is written with that one field replaced (the record as it
 * is then, not as it was when the change began). A rejected command leaves the record alone.
 * `shown` is the value being sent while answers are out (a slider under the pointer), else none.
 */
export function useCommandedField<T extends Record<string, unknown>, K extends keyof T>(
  record: WritableAtom<T, [T], void>,
  field: K,
  command: (value: T[K]) => Promise<unknown>,
): { shown: T[K] | undefined; change: (value: T[K]) => void } {
  const store = useStore();
  const order = useRef(new AnswerOrder());
  const mounted = useRef(true);
  const [shown, setShown] = useState<T[K] | undefined>(undefined);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const change = (value: T[K]) => {
    const ticket = order.current.send();
    setShown(() => value);
    const settle = (ok: boolean) => {
      if (order.current.answered(ticket, ok)) store.set(record, { ...store.get(record), [field]: value });
      if (!order.current.pending && mounted.current) setShown(undefined);
    };
    command(value).then(
      () => settle(true),
      (e) => {
        console.warn(`Could not set ${String(field)}:`, e);
        settle(false);
      },
    );
  };
  return { shown, change };
}

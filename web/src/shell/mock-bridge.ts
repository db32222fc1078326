/**
 * A stand-in for the native side, for Vitest and Playwright: records every call and answers
 * from a table. It also keeps JSON stores in memory (the store plug-in), answers the event
 * plug-in's listen and unlisten, and echoes emitted events back, as the native side delivers them
 * to every window that listens.
 *
 * `installMockBridge` must stay self-contained (no imports, no outside helpers): Playwright
 * ships it to the page as source text through `addInitScript`.
 */

export type MockAnswer =
  | { value: unknown }
  | { error: unknown }
  | ((payload: Record<string, unknown>) => unknown);

export type MockBridgeOptions = {
  answers?: Record<string, MockAnswer>;
  /** Initial contents of store files by file name. */
  stores?: Record<string, Record<string, unknown>>;
};

export type MockCall = { cmd: string; payload: Record<string, unknown> };

export type MockBridge = {
  calls: MockCall[];
  stores: Record<string, Record<string, unknown>>;
  invoke(cmd: string, payload: unknown): Promise<unknown>;
  onMessage(handler: (message: unknown) => void): void;
  /** Pushes a message to the page as the native side would. */
  push(message: unknown): void;
  emit(event: string, payload: unknown, target?: string): void;
  /** What the bridge itself answers (stores, events), for an answer that holds or wraps it. */
  builtinAnswer(cmd: string, payload: Record<string, unknown>): unknown;
};

export function installMockBridge(options: MockBridgeOptions = {}, win: Record<string, unknown> = globalThis as never): MockBridge {
  const answers = options.answers ?? {};
  const stores: Record<string, Record<string, unknown>> = {};
  for (const [name, content] of Object.entries(options.stores ?? {})) stores[name] = { ...content };
  const handles: string[] = [];
  const handlers: Array<(message: unknown) => void> = [];
  const calls: MockCall[] = [];
  let nextEventId = 1;

  const push = (message: unknown) => {
    // Asynchronous, as a real delivery is.
    setTimeout(() => {
      for (const h of handlers) h(message);
    }, 0);
  };
  const emit = (event: string, payload: unknown, target?: string) =>
    push(target === undefined ? { kind: "event", event, payload } : { kind: "event", event, payload, target });

  const storeOf = (payload: Record<string, unknown>) => {
    const name = handles[Number(payload.rid)];
    if (name === undefined) throw "store not loaded";
    return { name, data: stores[name]! };
  };
  const changed = (name: string, rid: number, key: string, exists: boolean, value: unknown) =>
    emit("store://change", { path: name, resourceId: rid, key, exists, value });

  const builtin = (cmd: string, payload: Record<string, unknown>): { value: unknown } | undefined => {
    switch (cmd) {
      case "plugin:store|load": {
        const name = String(payload.path);
        if (!stores[name]) stores[name] = {};
        let rid = handles.indexOf(name);
        if (rid < 0) rid = handles.push(name) - 1;
        return { value: rid };
      }
      case "plugin:store|get": {
        const { data } = storeOf(payload);
        const key = String(payload.key);
        return { value: Object.prototype.hasOwnProperty.call(data, key) ? [data[key], true] : [null, false] };
      }
      case "plugin:store|set": {
        const { name, data } = storeOf(payload);
        data[String(payload.key)] = payload.value;
        changed(name, Number(payload.rid), String(payload.key), true, payload.value);
        return { value: null };
      }
      case "plugin:store|delete": {
        const { name, data } = storeOf(payload);
        const key = String(payload.key);
        const had = Object.prototype.hasOwnProperty.call(data, key);
        delete data[key];
        if (had) changed(name, Number(payload.rid), key, false, null);
        return { value: had };
      }
      case "plugin:store|save":
      case "plugin:store|reload":
        storeOf(payload);
        return { value: null };
      // Every window listens to everything here: the ids only let the page unlisten.
      case "plugin:event|listen":
        return { value: nextEventId++ };
      case "plugin:event|unlisten":
        return { value: null };
      case "plugin:event|emit":
        emit(String(payload.event), payload.payload);
        return { value: null };
      case "plugin:event|emit_to":
        emit(String(payload.event), payload.payload, String(payload.target));
        return { value: null };
    }
    return undefined;
  };

  const bridge: MockBridge = {
    calls,
    stores,
    invoke(cmd, rawPayload) {
      const payload = JSON.parse(JSON.stringify(rawPayload ?? {})) as Record<string, unknown>;
      calls.push({ cmd, payload });
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          try {
            const answer = Object.prototype.hasOwnProperty.call(answers, cmd) ? answers[cmd] : undefined;
            if (typeof answer === "function") return resolve(answer(payload));
            if (answer && "error" in answer) return reject(answer.error);
            if (answer && "value" in answer) return resolve(answer.value);
            const own = builtin(cmd, payload);
            if (own) return resolve(own.value);
            reject(`Command ${cmd} not found`);
          } catch (e) {
            reject(e);
          }
        }, 0);
      });
    },
    onMessage(handler) {
      handlers.push(handler);
    },
    push,
    emit,
    builtinAnswer(cmd, payload) {
      const own = builtin(cmd, payload);
      if (!own) throw `Command ${cmd} not found`;
      return own.value;
    },
  };
  win.__tamberloMockBridge = bridge;
  return bridge;
}

import { invoke, listen, type UnlistenFn } from "./ipc";

export type StoreOptions = { autoSave?: boolean | number; defaults?: Record<string, unknown> };

type StoreChange = { path?: string; resourceId?: number; key: string; exists: boolean; value: unknown };

/** One JSON key-value store file of the native side, opened by file name. */
export class Store {
  private constructor(
    readonly path: string,
    readonly rid: number,
  ) {}

  static async load(path: string, options: StoreOptions = {}): Promise<Store> {
    const rid = (await invoke("plugin:store|load", { path, ...options })) as number;
    return new Store(path, rid);
  }

  /** The value, or undefined when the key is missing (a stored null, false, 0 or "" is a value). */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = (await invoke("plugin:store|get", { rid: this.rid, key })) as [T, boolean];
    return exists ? value : undefined;
  }

  async has(key: string): Promise<boolean> {
    const [, exists] = (await invoke("plugin:store|get", { rid: this.rid, key })) as [unknown, boolean];
    return exists;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke("plugin:store|set", { rid: this.rid, key, value });
  }

  async delete(key: string): Promise<boolean> {
    return (await invoke("plugin:store|delete", { rid: this.rid, key })) as boolean;
  }

  async save(): Promise<void> {
    await invoke("plugin:store|save", { rid: this.rid });
  }

  async reload(): Promise<void> {
    await invoke("plugin:store|reload", { rid: this.rid });
  }

  /** Follows changes of one key, from this or any other page. */
  onKeyChange<T = unknown>(key: string, handler: (value: T | undefined) => void): UnlistenFn {
    return listen<StoreChange>("store://change", ({ payload }) => {
      if (payload.key !== key) return;
      if (payload.resourceId !== undefined ? payload.resourceId !== this.rid : payload.path !== this.path) return;
      handler(payload.exists ? (payload.value as T) : undefined);
    });
  }
}

/** Opens a store file, writes one key and saves it: how pages persist a setting after its command succeeded. */
export async function writeStoreKey(path: string, key: string, value: unknown): Promise<void> {
  const store = await Store.load(path);
  await store.set(key, value);
  await store.save();
}

export async function deleteStoreKey(path: string, key: string): Promise<void> {
  const store = await Store.load(path);
  await store.delete(key);
  await store.save();
}

/**
 * Page settings kept in `config.json`. The store service saves by itself, so writes here do not
 * call save.
 */
export class ConfigStoreAdapter {
  private opened: Promise<Store> | undefined;

  constructor(private readonly path = "config.json") {}

  private store(): Promise<Store> {
    if (!this.opened) {
      this.opened = Store.load(this.path);
      // A failed open may succeed later (the native side was still starting).
      this.opened.catch(() => (this.opened = undefined));
    }
    return this.opened;
  }

  /** The stored value; null only when the key is missing. A stored false, 0 or "" is returned as it is. */
  async getItem(key: string): Promise<unknown> {
    const value = await (await this.store()).get(key);
    return value === undefined ? null : value;
  }

  async setItem(key: string, value: unknown): Promise<void> {
    console.log("config store set", key, value);
    await (await this.store()).set(key, value);
  }

  async removeItem(key: string): Promise<void> {
    await (await this.store()).delete(key);
  }

  /**
   * Calls back on every change of the key, after passing the current value once — unless a change
   * arrived before that first read answered, which then is newer.
   */
  subscribeToChanges(key: string, callback: (value: unknown) => void): UnlistenFn {
    let active = true;
    let changed = false;
    let stop: UnlistenFn = () => {};
    this.store()
      .then(async (store) => {
        if (!active) return;
        stop = store.onKeyChange(key, (value) => {
          changed = true;
          callback(value === undefined ? null : value);
        });
        const value = await store.get(key);
        if (active && !changed) callback(value === undefined ? null : value);
      })
      .catch((e) => console.error(`Could not subscribe to the ${this.path} store`, e));
    return () => {
      active = false;
      stop();
    };
  }
}

/** The page's one adapter. */
export const configStore = new ConfigStoreAdapter();

// Page-side binding of the shell's key-value store module: one JSON file of keys per store, kept
// in the app's data folder (names confined to that folder), written on save and at exit.
//
// Module commands (`rid` is the store's resource id, a number handed out by load):
//   plugin:store|load   { path: string }                         -> { rid: number, kept_aside: string | null }
//       Opens (or creates in memory) the store of that file name; the same path gives the same rid.
//       A file that could not be read was renamed aside (`kept_aside`, its new name in the data
//       folder) and the store opened empty; every load in that run of the app names it.
//   plugin:store|get    { rid: number, key: string }             -> [value: JSON | null, exists: boolean]
//   plugin:store|set    { rid: number, key: string, value: JSON } -> null
//   plugin:store|delete { rid: number, key: string }             -> boolean (whether the key existed)
//   plugin:store|save   { rid: number }                          -> null (file written atomically)

import { invoke } from './core';

export class Store {
  private constructor(
    readonly rid: number,
    /** The name under which the file's unreadable contents were kept aside, or null. */
    readonly keptAside: string | null
  ) {}

  static async load(path: string): Promise<Store> {
    const loaded = await invoke<{ rid: number; kept_aside: string | null }>('plugin:store|load', { path });
    return new Store(loaded.rid, loaded.kept_aside);
  }

  /** The key's value, or undefined when the store has no such key. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key });
    return exists ? value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('plugin:store|set', { rid: this.rid, key, value });
  }

  async delete(key: string): Promise<boolean> {
    return Boolean(await invoke<boolean>('plugin:store|delete', { rid: this.rid, key }));
  }

  async save(): Promise<void> {
    await invoke('plugin:store|save', { rid: this.rid });
  }
}

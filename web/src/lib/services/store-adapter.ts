// Keeps the page's store files (settings.json, window-state.json, ...): in the shell through the
// key-value store module with a memory mirror, in a plain browser as one local-storage entry per
// file (`quorvel:` + file name), else in memory only.
//
// A module store never latches onto its mirror: a module call that fails falls back to the mirror
// for that call only, the write it could not make is kept and replayed on the next call, and
// `save()` rejects while the module cannot take the writes, so nothing is reported as saved that
// did not reach the file. A failed read of a key the mirror knows nothing of (never read, never
// written) rejects: answering "missing" would let the caller write a fresh value over the file's.

import { reportKeptAside } from './kept-aside';
import { isNativeShell, isShellNotReadyError } from './native-bridge';

export interface StoreHandle {
  /** The key's value, or undefined when the file has no such key. */
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  /** Sets several keys as one change: a file written at once gets them in one write. */
  setValues(values: Record<string, unknown>): Promise<void>;
  /** Whether a key was deleted. */
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

/** What the page needs of the key-value store module (see $lib/shell/store). */
export interface StoreModule {
  Store: { load(path: string): Promise<ModuleStore> };
}

export interface ModuleStore {
  /** The name under which the module kept the file's unreadable contents aside, or null. */
  readonly keptAside: string | null;
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

const LOG = '[storeAdapter]';
export const LOCAL_STORAGE_PREFIX = 'quorvel:';

export class MemoryStore implements StoreHandle {
  readonly #values = new Map<string, unknown>();

  async get<T = unknown>(key: string): Promise<T | undefined> {
    return this.#values.get(key) as T | undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return this.setValues({ [key]: value });
  }

  async setValues(values: Record<string, unknown>): Promise<void> {
    for (const [key, value] of Object.entries(values)) this.#values.set(key, value);
  }

  async delete(key: string): Promise<boolean> {
    return this.#values.delete(key);
  }

  async save(): Promise<void> {}
}

/** One local-storage entry per file holding the JSON text of an object with all its keys. */
export class LocalStorageStore implements StoreHandle {
  readonly #storageKey: string;
  #values: Record<string, unknown>;
  #unsaved = false; // the last change could not be written

  constructor(
    private readonly fileName: string,
    private readonly storage: Storage
  ) {
    this.#storageKey = LOCAL_STORAGE_PREFIX + fileName;
    this.#values = this.#read();
  }

  #read(): Record<string, unknown> {
    const text = this.storage.getItem(this.#storageKey);
    if (text === null) return {};
    try {
      const parsed: unknown = JSON.parse(text);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed as Record<string, unknown>;
    } catch {
      // Reported below like any other entry that is not an object.
    }
    // Kept aside whole, never overwritten by the next write.
    const aside = `${this.#storageKey}.damaged-${new Date().toISOString()}`;
    try {
      this.storage.setItem(aside, text);
      console.warn(`${LOG} Corrupt localStorage entry for ${this.#storageKey}, kept as ${aside}; resetting.`);
      reportKeptAside(this.fileName, aside);
    } catch (error) {
      console.warn(`${LOG} Corrupt localStorage entry for ${this.#storageKey}, resetting; it could not be kept:`, error);
    }
    return {};
  }

  #write(): boolean {
    try {
      this.storage.setItem(this.#storageKey, JSON.stringify(this.#values));
      this.#unsaved = false;
      return true;
    } catch (error) {
      console.warn(`${LOG} Failed to persist ${this.#storageKey} to localStorage:`, error);
      this.#unsaved = true;
      return false;
    }
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    return (Object.hasOwn(this.#values, key) ? this.#values[key] : undefined) as T | undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return this.setValues({ [key]: value });
  }

  async setValues(values: Record<string, unknown>): Promise<void> {
    this.#values = { ...this.#values, ...values };
    this.#write();
  }

  async delete(key: string): Promise<boolean> {
    if (!Object.hasOwn(this.#values, key)) return false;
    const next = { ...this.#values };
    delete next[key];
    this.#values = next;
    this.#write();
    return true;
  }

  // Every change is written at once; only one that could not be is tried again (a long list is
  // not turned into text twice for one change).
  async save(): Promise<void> {
    if (this.#unsaved && !this.#write()) throw new Error(`Could not write ${this.#storageKey} to localStorage.`);
  }
}

type PendingWrite = { kind: 'set'; value: unknown } | { kind: 'delete' };

/**
 * The shell module's store for one file, mirrored in memory. Writes the module could not take are
 * kept in `#pending` (the newest per key) and replayed, in order, before the next module call.
 */
export class ModuleStoreHandle implements StoreHandle {
  readonly #mirror = new Map<string, unknown>();
  readonly #pending = new Map<string, PendingWrite>();
  readonly #known = new Set<string>(); // keys whose value (or absence) the mirror holds
  #store: ModuleStore | null;
  #failing = false;

  constructor(
    private readonly fileName: string,
    private readonly module: StoreModule,
    store: ModuleStore | null
  ) {
    this.#store = store;
  }

  async #moduleStore(): Promise<ModuleStore> {
    this.#store ??= await loadFile(this.module, this.fileName);
    return this.#store;
  }

  // Brings the module store up to date with every write it missed, then hands it out.
  async #ready(): Promise<ModuleStore> {
    const store = await this.#moduleStore();
    for (const [key, write] of [...this.#pending]) {
      if (write.kind === 'set') await store.set(key, write.value);
      else await store.delete(key);
      if (this.#pending.get(key) === write) this.#pending.delete(key);
    }
    return store;
  }

  #succeeded(): void {
    this.#failing = false;
  }

  // Reports the first failure of a run of failures; the next success ends the run.
  #failed(error: unknown): void {
    if (this.#failing) return;
    this.#failing = true;
    if (isShellNotReadyError(error)) {
      console.warn(`${LOG} Plugin store not ready for ${this.fileName}, falling back to memory store.`);
    } else {
      console.error(`${LOG} Plugin store error for ${this.fileName}:`, error);
    }
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    try {
      const store = await this.#ready();
      const value = await store.get<T>(key);
      this.#succeeded();
      if (value !== undefined) this.#mirror.set(key, value);
      this.#known.add(key);
      return value;
    } catch (error) {
      this.#failed(error);
      if (!this.#known.has(key)) throw error;
      return this.#mirror.get(key) as T | undefined;
    }
  }

  set(key: string, value: unknown): Promise<void> {
    return this.setValues({ [key]: value });
  }

  async setValues(values: Record<string, unknown>): Promise<void> {
    for (const [key, value] of Object.entries(values)) {
      this.#mirror.set(key, value);
      this.#known.add(key);
      this.#pending.set(key, { kind: 'set', value });
    }
    try {
      await this.#ready();
      this.#succeeded();
    } catch (error) {
      this.#failed(error);
    }
  }

  async delete(key: string): Promise<boolean> {
    this.#mirror.delete(key);
    this.#known.add(key);
    this.#pending.delete(key);
    try {
      const store = await this.#ready();
      const deleted = await store.delete(key);
      this.#succeeded();
      return deleted;
    } catch (error) {
      this.#pending.set(key, { kind: 'delete' });
      this.#failed(error);
      return false;
    }
  }

  async save(): Promise<void> {
    try {
      const store = await this.#ready();
      await store.save();
      this.#succeeded();
    } catch (error) {
      this.#failed(error);
      throw error;
    }
  }
}

// Opens the file's module store; a file the module had to keep aside is told to the user.
async function loadFile(module: StoreModule, fileName: string): Promise<ModuleStore> {
  const store = await module.Store.load(fileName);
  if (store.keptAside) reportKeptAside(fileName, store.keptAside);
  return store;
}

async function loadStoreModule(): Promise<StoreModule | null> {
  try {
    return await import('$lib/shell/store');
  } catch (error) {
    const exposed = window.__QUORVEL_SHELL__?.plugins?.store;
    if (exposed && typeof exposed === 'object') return exposed as StoreModule;
    if (!isShellNotReadyError(error)) console.error(`${LOG} Failed to load store plugin via import`, error);
    return null;
  }
}

async function openModuleStore(fileName: string): Promise<StoreHandle> {
  const module = await loadStoreModule();
  if (!module) {
    console.warn(`${LOG} Store plugin not available for ${fileName}, using memory store.`);
    return new MemoryStore();
  }
  let store: ModuleStore | null = null;
  try {
    store = await loadFile(module, fileName);
  } catch (error) {
    // The handle loads the file again on its next call; until then it answers from its mirror.
    console.error(`${LOG} Falling back to memory store for ${fileName}:`, error);
  }
  return new ModuleStoreHandle(fileName, module, store);
}

function openBrowserStore(fileName: string): StoreHandle {
  try {
    if (typeof localStorage === 'undefined' || localStorage === null) return new MemoryStore();
    return new LocalStorageStore(fileName, localStorage);
  } catch (error) {
    console.warn(`${LOG} Falling back to in-memory store for browser:`, error);
    return new MemoryStore();
  }
}

const handles = new Map<string, Promise<StoreHandle>>();

/** The store handle of a page store file; the same name gives the same handle for the page's life. */
export function openStore(fileName: string): Promise<StoreHandle> {
  let handle = handles.get(fileName);
  if (!handle) {
    handle = isNativeShell() ? openModuleStore(fileName) : Promise.resolve(openBrowserStore(fileName));
    handles.set(fileName, handle);
  }
  return handle;
}

export const storeAdapter = { openStore };

// Test double of the shell's injected global for page tests: commands are answered by a table of
// handlers, every call is recorded, and events can be emitted to the page's listeners. A command
// without a handler is refused the way the shell refuses an ungranted command.

import type { QuorvelShell, ShellEventHandler } from './core';

export type FakeCommand = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  readonly shell: QuorvelShell;
  readonly calls: { cmd: string; args: Record<string, unknown> }[];
  /** Commands answered from now on (added or replaced). */
  handle(commands: Record<string, FakeCommand>): void;
  /** The commands sent so far, by name only. */
  commandNames(): string[];
  emit(event: string, payload: unknown): void;
  remove(): void;
}

interface FakeState {
  table: Map<string, FakeCommand>;
  calls: FakeShell['calls'];
  listeners: Map<string, Set<ShellEventHandler>>;
}

let active: FakeState | null = null;

// One global object for every fake, dispatching to the fake installed last: the page resolves the
// shell's functions once and keeps them, as it does with the real shell.
const sharedShell: QuorvelShell = {
  async invoke(cmd, args = {}) {
    if (!active) throw new Error('The Quorvel shell is not initialized: no fake shell installed.');
    active.calls.push({ cmd, args });
    const handler = active.table.get(cmd);
    if (!handler) throw `${cmd} not allowed. Command not found`;
    return handler(args);
  },
  async listen(event, handler) {
    if (!active) throw new Error('The Quorvel shell is not initialized: no fake shell installed.');
    const listeners = active.listeners;
    const set = listeners.get(event) ?? new Set();
    set.add(handler);
    listeners.set(event, set);
    return () => set.delete(handler);
  }
};

export function installFakeShell(commands: Record<string, FakeCommand> = {}, label = 'main'): FakeShell {
  const state: FakeState = { table: new Map(Object.entries(commands)), calls: [], listeners: new Map() };
  active = state;
  sharedShell.currentWindow = { label };
  delete sharedShell.plugins;
  window.__QUORVEL_SHELL__ = sharedShell;

  return {
    shell: sharedShell,
    calls: state.calls,
    handle(more) {
      for (const [name, handler] of Object.entries(more)) state.table.set(name, handler);
    },
    commandNames: () => state.calls.map((call) => call.cmd),
    emit(event, payload) {
      for (const handler of state.listeners.get(event) ?? []) handler({ event, payload });
    },
    remove() {
      if (active === state) active = null;
      delete window.__QUORVEL_SHELL__;
    }
  };
}

/**
 * Handlers of the key-value store module over in-memory "files" (file name → keys); `saved` holds
 * what each store last wrote to its file, and `keptAside` the files that load finds unreadable
 * (file name → the name of the copy kept aside; the store then opens empty).
 */
export function fakeStoreModule() {
  const stores: { path: string; values: Map<string, unknown> }[] = [];
  const saved = new Map<string, Record<string, unknown>>();
  const keptAside = new Map<string, string>();
  const store = (args: Record<string, unknown>) => {
    const found = stores[args.rid as number];
    if (!found) throw 'unknown resource id';
    return found;
  };
  const commands: Record<string, FakeCommand> = {
    'plugin:store|load': ({ path }) => {
      const name = path as string;
      const known = stores.findIndex((entry) => entry.path === name);
      const kept_aside = keptAside.get(name) ?? null;
      if (known >= 0) return { rid: known, kept_aside };
      stores.push({ path: name, values: new Map(Object.entries(kept_aside ? {} : (saved.get(name) ?? {}))) });
      return { rid: stores.length - 1, kept_aside };
    },
    'plugin:store|get': (args) => {
      const values = store(args).values;
      const key = args.key as string;
      return [values.get(key) ?? null, values.has(key)];
    },
    'plugin:store|set': (args) => {
      store(args).values.set(args.key as string, args.value);
      return null;
    },
    'plugin:store|delete': (args) => store(args).values.delete(args.key as string),
    'plugin:store|save': (args) => {
      const { path, values } = store(args);
      saved.set(path, Object.fromEntries(values));
      return null;
    }
  };
  return { commands, saved, keptAside };
}

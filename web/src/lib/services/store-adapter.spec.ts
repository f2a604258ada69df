// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeStoreModule, installFakeShell, type FakeCommand, type FakeShell } from '$lib/shell/fake-shell';

type Adapter = typeof import('./store-adapter');

// Every test starts from a fresh page: handles live for the page's life.
let adapter: Adapter;
let fake: FakeShell | undefined;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  vi.resetModules();
  adapter = await import('./store-adapter');
  localStorage.clear();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  fake = undefined;
  vi.restoreAllMocks();
});

function logged(spy: ReturnType<typeof vi.spyOn>): string[] {
  return spy.mock.calls.map((args: unknown[]) => String(args[0]));
}

// A command that fails the next `times` calls, then behaves as `command`.
function failing(command: FakeCommand, times: number, failure: unknown = 'disk is full'): FakeCommand {
  let left = times;
  return (args) => {
    if (left > 0) {
      left -= 1;
      throw failure;
    }
    return command(args);
  };
}

describe('module store in the shell', () => {
  it('writes through to the module and its file on save', async () => {
    const module = fakeStoreModule();
    fake = installFakeShell(module.commands);
    const store = await adapter.openStore('settings.json');
    await store.set('settings', { theme: 'paper' });
    await store.set('gone', 1);
    expect(await store.delete('gone')).toBe(true);
    expect(await store.delete('never')).toBe(false);
    await store.save();

    expect(module.saved.get('settings.json')).toEqual({ settings: { theme: 'paper' } });
    expect(await store.get('settings')).toEqual({ theme: 'paper' });
    expect(await store.get('missing')).toBeUndefined();
    expect(fake.calls[0]).toEqual({ cmd: 'plugin:store|load', args: { path: 'settings.json' } });
    expect(await adapter.openStore('settings.json')).toBe(store);
  });

  it('sets several keys as one change, replayed whole when the module missed it', async () => {
    const module = fakeStoreModule();
    fake = installFakeShell({ ...module.commands, 'plugin:store|set': failing(module.commands['plugin:store|set'], 1) });
    const store = await adapter.openStore('scribble.json');
    await store.setValues({ content: 'notes', updated_at: '2026-03-01T00:00:00.000Z' });
    expect([await store.get('content'), await store.get('updated_at')]).toEqual(['notes', '2026-03-01T00:00:00.000Z']);
    await store.save();
    expect(module.saved.get('scribble.json')).toEqual({ content: 'notes', updated_at: '2026-03-01T00:00:00.000Z' });
  });

  it('reads what an earlier page left in the file, null included', async () => {
    const module = fakeStoreModule();
    module.saved.set('auth.json', { session: null, user: 'u' });
    fake = installFakeShell(module.commands);
    const store = await adapter.openStore('auth.json');
    expect([await store.get('session'), await store.get('user')]).toEqual([null, 'u']);
  });

  it('keeps a value whose module write failed readable, and replays it on the next call', async () => {
    const module = fakeStoreModule();
    fake = installFakeShell({ ...module.commands, 'plugin:store|set': failing(module.commands['plugin:store|set'], 1) });
    const store = await adapter.openStore('window-state.json');

    await store.set('windowState', { width: 520 });
    expect(logged(error)).toEqual(['[storeAdapter] Plugin store error for window-state.json:']);
    expect(await store.get('windowState')).toEqual({ width: 520 });

    await store.save();
    expect(module.saved.get('window-state.json')).toEqual({ windowState: { width: 520 } });
  });

  it('answers from the mirror while the module fails, and never reports a failed save as saved', async () => {
    const module = fakeStoreModule();
    const down = () => {
      throw 'store backend gone';
    };
    fake = installFakeShell(module.commands);
    const store = await adapter.openStore('scribble.json');
    await store.set('workspace', 'v1');

    fake.handle({ 'plugin:store|set': down, 'plugin:store|get': down, 'plugin:store|save': down });
    await store.set('workspace', 'v2');
    expect(await store.get('workspace')).toBe('v2');
    await expect(store.save()).rejects.toBe('store backend gone');
    expect(module.saved.get('scribble.json')).toBeUndefined();
    // One report for the whole run of failures.
    expect(logged(error)).toEqual(['[storeAdapter] Plugin store error for scribble.json:']);

    fake.handle(module.commands);
    await store.save();
    expect(module.saved.get('scribble.json')).toEqual({ workspace: 'v2' });
  });

  it('rejects a read the module fails for a key the mirror knows nothing of, instead of answering "missing"', async () => {
    const module = fakeStoreModule();
    module.saved.set('scribble.json', { content: 'my notes', updated_at: 'then' });
    fake = installFakeShell({ ...module.commands, 'plugin:store|get': failing(module.commands['plugin:store|get'], 1) });
    const store = await adapter.openStore('scribble.json');
    await expect(store.get('content')).rejects.toBe('disk is full');
    expect(await store.get('content')).toBe('my notes');
    // Once read, the value is what a later failing read answers.
    fake.handle({ 'plugin:store|get': failing(module.commands['plugin:store|get'], 1) });
    expect(await store.get('content')).toBe('my notes');
  });

  it('replays a delete the module missed', async () => {
    const module = fakeStoreModule();
    module.saved.set('task-mutations.json', { queue: [1] });
    fake = installFakeShell({
      ...module.commands,
      'plugin:store|delete': failing(module.commands['plugin:store|delete'], 1)
    });
    const store = await adapter.openStore('task-mutations.json');
    expect(await store.delete('queue')).toBe(false);
    await store.save();
    expect(module.saved.get('task-mutations.json')).toEqual({});
  });

  it.each([
    ['scribble.json', 'Your notes could not be read'],
    ['settings.json', 'Your settings could not be read'],
    ['auth.json', 'Your sign-in could not be read'],
    ['task-mutations.json', 'The task changes waiting to sync could not be read'],
    ['scribble-mutations.json', 'The notes waiting to sync could not be read'],
    ['window-state.json', null]
  ])('tells the user that the module kept %s aside, naming the copy', async (name, told) => {
    const module = fakeStoreModule();
    module.keptAside.set(name, `${name}.damaged-20260310T090000Z`);
    fake = installFakeShell(module.commands);
    await adapter.openStore(name);
    const { currentNotices } = await import('./notices');
    expect(currentNotices()).toEqual(
      told === null
        ? []
        : [
            {
              id: `kept-aside:${name}`,
              message: expect.stringMatching(new RegExp(`^${told}.* kept as ${name}\\.damaged-20260310T090000Z in the data folder\\.$`))
            }
          ]
    );
  });

  it('warns instead of erring while the shell is not ready, and loads the file later', async () => {
    const module = fakeStoreModule();
    module.saved.set('settings.json', { settings: { theme: 'fog' } });
    const notReady = new Error('The Quorvel shell is not initialized: __QUORVEL_SHELL__ is missing.');
    fake = installFakeShell({ ...module.commands, 'plugin:store|load': failing(module.commands['plugin:store|load'], 2, notReady) });
    const store = await adapter.openStore('settings.json');
    expect(logged(error)).toEqual(['[storeAdapter] Falling back to memory store for settings.json:']);

    // Nothing of the file is known yet: "no such key" would be a guess that a write could act on.
    await expect(store.get('settings')).rejects.toBe(notReady);
    expect(logged(warn)).toEqual(['[storeAdapter] Plugin store not ready for settings.json, falling back to memory store.']);

    expect(await store.get('settings')).toEqual({ theme: 'fog' });
  });
});

describe('local-storage store in a plain browser', () => {
  it('keeps one entry per file under quorvel: and the file name', async () => {
    const settings = await adapter.openStore('settings.json');
    await settings.set('settings', { theme: 'paper' });
    await settings.set('schemaVersion', 5);
    const auth = await adapter.openStore('auth.json');
    await auth.set('session', null);
    expect(await settings.delete('schemaVersion')).toBe(true);
    expect(await settings.delete('schemaVersion')).toBe(false);

    expect(JSON.parse(localStorage.getItem('quorvel:settings.json') ?? '')).toEqual({ settings: { theme: 'paper' } });
    expect(JSON.parse(localStorage.getItem('quorvel:auth.json') ?? '')).toEqual({ session: null });
    expect(await settings.get('settings')).toEqual({ theme: 'paper' });
    expect(await settings.get('toString')).toBeUndefined();
  });

  it.each([
    { name: 'missing', entry: null, expected: undefined, warned: false },
    { name: 'an object', entry: '{"a":1}', expected: 1, warned: false },
    { name: 'not JSON', entry: '{oops', expected: undefined, warned: true },
    { name: 'a JSON list', entry: '[1]', expected: undefined, warned: true }
  ])('reads an entry that is $name once, when the handle is made', async ({ entry, expected, warned }) => {
    if (entry !== null) localStorage.setItem('quorvel:web-tasks.json', entry);
    const store = await adapter.openStore('web-tasks.json');
    localStorage.setItem('quorvel:web-tasks.json', '{"a":2}');
    expect(await store.get('a')).toBe(expected);
    const kept = Object.keys(localStorage).filter((key) => key.startsWith('quorvel:web-tasks.json.damaged-'));
    expect(kept.map((key) => localStorage.getItem(key))).toEqual(warned ? [entry] : []);
    expect(logged(warn)).toEqual(
      warned ? [`[storeAdapter] Corrupt localStorage entry for quorvel:web-tasks.json, kept as ${kept[0]}; resetting.`] : []
    );
  });

  it('keeps values in memory when local storage refuses the write, and says so on save', async () => {
    const store = await adapter.openStore('scribble.json');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await store.set('workspace', { pages: [] });
    expect(await store.get('workspace')).toEqual({ pages: [] });
    expect(logged(warn)).toEqual(['[storeAdapter] Failed to persist quorvel:scribble.json to localStorage:']);
    await expect(store.save()).rejects.toThrow(/quorvel:scribble\.json/);
  });

  it('writes a change once, and on save again only when the change could not be written', async () => {
    const store = await adapter.openStore('scribble.json');
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await store.set('workspace', { pages: ['a'] });
    await store.save();
    expect(JSON.parse(localStorage.getItem('quorvel:scribble.json') ?? '')).toEqual({ workspace: { pages: ['a'] } });
    await store.set('workspace', { pages: ['b'] });
    await store.save();
    expect(setItem).toHaveBeenCalledTimes(3);
  });

  it('writes several keys in one write, so the entry never holds one without the other', async () => {
    const store = await adapter.openStore('scribble.json');
    await store.setValues({ content: 'old', updated_at: '2026-03-01T00:00:00.000Z' });
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    await store.setValues({ content: 'new', updated_at: '2026-03-02T00:00:00.000Z' });
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem('quorvel:scribble.json') ?? '')).toEqual({ content: 'new', updated_at: '2026-03-02T00:00:00.000Z' });
  });

  it('falls back to a memory store when local storage cannot be reached', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const store = await adapter.openStore('settings.json');
    await store.set('k', 'v');
    expect(await store.get('k')).toBe('v');
    expect(logged(warn)).toEqual(['[storeAdapter] Falling back to in-memory store for browser:']);
    expect(store).toBeInstanceOf(adapter.MemoryStore);
  });
});

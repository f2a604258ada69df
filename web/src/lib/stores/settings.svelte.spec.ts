// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeStoreModule, installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import type { AuthState } from './auth.svelte';
import type { HostedSettings, SettingsStore } from './settings.svelte';
import { ValueStore } from './value-store.svelte';

vi.setConfig({ testTimeout: 30_000 });

type Module = typeof import('./settings.svelte');

let fake: FakeShell;
let files: ReturnType<typeof fakeStoreModule>;
let mod: Module;
let launchAtLogin: boolean;

const REMINDER_COMMANDS = ['set_reminder_schedule_command', 'set_reminder_repeat_interval_command'];

// The real bridge and store adapter over a fake shell that counts every command it is sent.
async function load(stored?: unknown, deps: Partial<ConstructorParameters<Module['SettingsStore']>[0]> = {}): Promise<SettingsStore> {
  files = fakeStoreModule();
  if (stored !== undefined) files.saved.set('settings.json', { settings: stored });
  launchAtLogin = false;
  fake = installFakeShell({
    ...files.commands,
    set_reminder_schedule_command: () => null,
    set_reminder_repeat_interval_command: () => null,
    set_window_vibrancy: () => 'failed to apply vibrancy: not supported on this platform',
    'plugin:autostart|is_enabled': () => launchAtLogin,
    'plugin:autostart|enable': () => ((launchAtLogin = true), null),
    'plugin:autostart|disable': () => ((launchAtLogin = false), null)
  });
  vi.resetModules();
  mod = await import('./settings.svelte');
  const { openStore } = await import('$lib/services/store-adapter');
  const store = new mod.SettingsStore({
    openStore,
    hosted: { fetchRemoteSettings: async () => null, persistRemoteSettings: async () => {}, subscribeToRemoteSettings: async () => () => {} },
    auth: new ValueStore<AuthState>({ status: 'disabled', session: null, error: null }),
    glass: false,
    ...deps
  });
  await store.start();
  await settle();
  return store;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const sent = (cmd: string) => fake.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const reminderSends = () => fake.calls.filter((call) => REMINDER_COMMANDS.includes(call.cmd));
const savedRecord = () => files.saved.get('settings.json')?.settings as Record<string, unknown> | undefined;

beforeEach(() => {
  document.documentElement.removeAttribute('style');
  localStorage.clear();
});
afterEach(() => fake?.remove());

describe('loading', () => {
  it('tells the core the stored cadence once, and saves nothing before a change', async () => {
    const store = await load({ schemaVersion: 5, reminderSchedule: 'focused', reminderRepeatIntervalMinutes: 5, theme: 'paper' });
    expect(sent('set_reminder_schedule_command')).toEqual([{ schedule: 'focused' }]);
    expect(sent('set_reminder_repeat_interval_command')).toEqual([{ minutes: 5 }]);
    expect(store.current.theme).toBe('paper');
    expect(document.documentElement.getAttribute('data-theme')).toBe('paper');
    expect(fake.commandNames()).not.toContain('plugin:store|save');
  });

  it('sends off for a stored schedule outside the five', async () => {
    const store = await load({ schemaVersion: 5, reminderSchedule: 'hourly' });
    expect(store.current.reminderSchedule).toBe('off');
    expect(sent('set_reminder_schedule_command')).toEqual([{ schedule: 'off' }]);
  });

  it('sends a stored negative interval clamped to 0, once', async () => {
    const store = await load({ schemaVersion: 3, reminderRepeatIntervalMinutes: -3 });
    expect(store.current.reminderRepeatIntervalMinutes).toBe(-3);
    expect(sent('set_reminder_repeat_interval_command')).toEqual([{ minutes: 0 }]);
  });

  it('takes launch at login from the shell, not from the file', async () => {
    files = fakeStoreModule();
    const store = await load({ schemaVersion: 5, launchOnStartup: true });
    expect(store.current.launchOnStartup).toBe(false);
  });
});

describe('only changed values reach the core', () => {
  // [case, change, reminder commands expected after the load]
  it.each<[string, (store: SettingsStore) => void, [string, Record<string, unknown>][]]>([
    ['the accent', (s) => s.setAccentColor('rose'), []],
    ['the theme', (s) => s.setTheme('fog'), []],
    ['the same schedule again', (s) => s.setReminderSchedule('single'), []],
    ['an unknown schedule', (s) => s.setReminderSchedule('hourly'), []],
    ['the schedule', (s) => s.setReminderSchedule('full'), [['set_reminder_schedule_command', { schedule: 'full' }]]],
    ['the interval', (s) => s.setReminderRepeatInterval(7.6), [['set_reminder_repeat_interval_command', { minutes: 8 }]]],
    ['the interval rounded to what was sent', (s) => s.setReminderRepeatInterval(1.2), []],
    ['a negative interval', (s) => s.setReminderRepeatInterval(-3), [['set_reminder_repeat_interval_command', { minutes: 0 }]]]
  ])('%s', async (_case, change, expected) => {
    const store = await load();
    const before = reminderSends().length;
    change(store);
    await settle();
    expect(reminderSends().slice(before).map((call) => [call.cmd, call.args])).toEqual(expected);
  });

  it('a quick run of changes ends at its last value, in the file and in the core', async () => {
    const store = await load();
    for (const minutes of [2, 3, 5, 10, 15]) store.setReminderRepeatInterval(minutes);
    for (const count of [5, 6, 7, 8, 6]) store.setInkPaletteCount(count);
    await vi.waitFor(() => expect(savedRecord()?.inkPaletteCount).toBe(6));
    await settle();
    expect(savedRecord()).toMatchObject({ reminderRepeatIntervalMinutes: 15, inkPaletteCount: 6 });
    expect(sent('set_reminder_repeat_interval_command').at(-1)).toEqual({ minutes: 15 });
    expect(store.current.reminderRepeatIntervalMinutes).toBe(15);
  });

  it('persists what is set and loads it again', async () => {
    let store = await load();
    store.setTheme('sunrise');
    store.setCompactMode(true);
    await vi.waitFor(() => expect(savedRecord()).toMatchObject({ theme: 'sunrise', compactMode: true }));
    const kept = savedRecord();
    store = await load(kept);
    expect(store.current).toMatchObject({ theme: 'sunrise', compactMode: true });
    expect(document.documentElement.getAttribute('data-density')).toBe('compact');
  });
});

describe('launch at login', () => {
  it('switches the shell first, then the key', async () => {
    const store = await load();
    await store.setLaunchOnStartup(true);
    expect(launchAtLogin).toBe(true);
    expect(store.current.launchOnStartup).toBe(true);
  });

  it('leaves the key when the shell refuses', async () => {
    const store = await load();
    fake.handle({ 'plugin:autostart|enable': () => Promise.reject('failed to write the autostart entry: Read-only file system') });
    await expect(store.setLaunchOnStartup(true)).rejects.toMatch('Read-only');
    expect(store.current.launchOnStartup).toBe(false);
  });
});

describe('the hosted copy', () => {
  interface FakeRow extends HostedSettings {
    stored: Record<string, unknown> | null;
    pushed: Record<string, unknown>[];
    /** While false the subscription is still joining: nothing is delivered and it is not live. */
    joined: boolean;
    /** While set, reads wait for it. */
    readGate: Promise<void> | null;
    /** While set, pushes wait for it before they land. */
    writeGate: Promise<void> | null;
    deliver(payload: Record<string, unknown>): void;
    join(): void;
    /** The socket drops: the subscription stops until `join`. */
    drop(): void;
  }

  // The account's row: pushes replace it, reads return it, and its changes reach the subscriber
  // only when a test delivers them (so echoes can arrive late, or never).
  function fakeRow(initial: Record<string, unknown> | null = null, { joined = true } = {}): FakeRow {
    let listener: ((payload: Record<string, unknown>) => void) | null = null;
    let live: ((live: boolean) => void) | undefined;
    const row: FakeRow = {
      stored: initial,
      pushed: [],
      joined,
      readGate: null,
      writeGate: null,
      fetchRemoteSettings: async () => {
        const stored = row.stored;
        await row.readGate;
        return stored;
      },
      persistRemoteSettings: async (record) => {
        await row.writeGate;
        row.pushed.push({ ...record });
        row.stored = { ...record };
      },
      subscribeToRemoteSettings: async (onChange, onLive) => {
        listener = onChange;
        live = onLive;
        if (row.joined) onLive?.(true);
        return () => {
          if (listener === onChange) listener = null;
        };
      },
      deliver: (payload) => {
        if (row.joined) listener?.(payload);
      },
      join: () => {
        row.joined = true;
        live?.(true);
      },
      drop: () => {
        row.joined = false;
        live?.(false);
      }
    };
    return row;
  }

  const signedIn = () =>
    new ValueStore<AuthState>({ status: 'authenticated', session: { user: { id: 'u1', email: 'a@example.com' } }, error: null });

  it('the echoes of a quick run, arriving late, never revert it', async () => {
    const row = fakeRow();
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    for (const theme of ['light', 'fog', 'paper', 'midnight']) store.setTheme(theme);
    await settle();
    const echoes = row.pushed.filter((record) => record.theme !== 'dark');
    expect(echoes.map((record) => record.theme)).toEqual(['light', 'fog', 'paper', 'midnight']);
    for (const echo of echoes) row.deliver(echo);
    expect(store.current.theme).toBe('midnight');
  });

  it('applies a change made on another device once its own pushes have come back', async () => {
    const row = fakeRow();
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    store.setAccentColor('teal');
    await settle();
    const mine = [...row.pushed]; // the upload at sign-in, then the accent
    row.deliver({ ...mine[1], theme: 'light' }); // made elsewhere before the accent push landed
    expect(store.current.theme).toBe('dark');
    for (const echo of mine) row.deliver(echo);
    row.deliver({ ...mine[1], theme: 'sunrise' });
    expect(store.current).toMatchObject({ theme: 'sunrise', accentColor: 'teal' });
    await vi.waitFor(() => expect(savedRecord()?.theme).toBe('sunrise'));
  });

  it('signing in with a row that holds paper switches the page to paper and saves it', async () => {
    const row = fakeRow({ theme: 'paper', schemaVersion: 5 });
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(savedRecord()?.theme).toBe('paper'));
    expect(store.current.theme).toBe('paper');
  });

  it('signing in with no row uploads the local record', async () => {
    const row = fakeRow(null);
    await load({ schemaVersion: 5, theme: 'fog' }, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(row.pushed.at(-1)?.theme).toBe('fog'));
  });

  it.each([
    // The upload is followed by a new subscription, which replaces the one its echo would come
    // back on: the row is read again once the new one is live.
    { name: 'no row', initial: null, beforeEcho: [0, 1] },
    { name: 'a row', initial: { schemaVersion: 5, theme: 'fog' }, beforeEcho: [0] }
  ])('signing in to an account with $name reads it once, and again only once the push after it is quiet', async ({ initial, beforeEcho }) => {
    const row = fakeRow(initial);
    const reads: number[] = [];
    const read = row.fetchRemoteSettings;
    row.fetchRemoteSettings = () => (reads.push(row.pushed.length), read());
    await load(undefined, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(row.pushed).toHaveLength(1));
    await settle();
    expect(reads).toEqual(beforeEcho);
    row.deliver(row.pushed[0]); // the push's echo: nothing of the page's is in flight now
    await vi.waitFor(() => expect(reads).toEqual([0, 1]));
  });

  it('a push that landed before the subscription was live does not stop other devices\' changes', async () => {
    const row = fakeRow(null, { joined: false });
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(row.pushed).toHaveLength(1)); // the upload at sign-in, never echoed
    row.join();
    await settle();
    row.deliver({ ...row.pushed[0], accentColor: 'teal' });
    expect(store.current.accentColor).toBe('teal');
  });

  it.each([
    ['landed before the socket dropped', false],
    ['landed after the socket dropped', true]
  ])('a push whose echo was lost with the socket (%s) stops no other device once the page rejoins', async (_name, landsLate) => {
    const row = fakeRow({ schemaVersion: 5, theme: 'fog' });
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(store.current.theme).toBe('fog'));
    row.deliver(row.pushed.at(-1)!);
    await settle();
    let land = () => {};
    if (landsLate) row.writeGate = new Promise((resolve) => (land = resolve));
    store.setAccentColor('amber');
    await settle();
    row.drop();
    land();
    await vi.waitFor(() => expect(row.pushed.at(-1)?.accentColor).toBe('amber'));
    row.stored = { ...row.stored, accentColor: 'rose' }; // another device, while nobody listened
    row.join();
    await vi.waitFor(() => expect(store.current.accentColor).toBe('rose'));
    row.deliver({ ...row.stored, accentColor: 'teal' });
    expect(store.current.accentColor).toBe('teal');
  });

  it('reads what another device wrote while the page was not yet listening', async () => {
    const row = fakeRow({ schemaVersion: 5, theme: 'fog' }, { joined: false });
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(store.current.theme).toBe('fog'));
    row.stored = { ...row.stored, accentColor: 'rose' };
    row.join();
    await vi.waitFor(() => expect(store.current.accentColor).toBe('rose'));
    expect(store.current.theme).toBe('fog');
    await vi.waitFor(() => expect(savedRecord()?.accentColor).toBe('rose'));
  });

  it('a slow read of the row never undoes a change made while it was on its way', async () => {
    const row = fakeRow({ schemaVersion: 5, theme: 'fog' }, { joined: false });
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    await vi.waitFor(() => expect(store.current.theme).toBe('fog'));
    let open = () => {};
    row.readGate = new Promise((resolve) => (open = resolve));
    row.join(); // the catch-up read now waits, holding the row as it was
    store.setTheme('paper');
    await settle();
    row.deliver(row.pushed.at(-1)!); // its echo, before the read comes back
    open();
    await settle();
    await settle();
    expect(store.current.theme).toBe('paper');
    expect(row.stored?.theme).toBe('paper');
  });

  it('a failed push leaves the local record as it is', async () => {
    const row = fakeRow();
    row.persistRemoteSettings = () => Promise.reject(new Error('network down'));
    const store = await load(undefined, { hosted: row, auth: signedIn() });
    store.setTheme('light');
    await vi.waitFor(() => expect(savedRecord()?.theme).toBe('light'));
    expect(store.current.theme).toBe('light');
  });
});

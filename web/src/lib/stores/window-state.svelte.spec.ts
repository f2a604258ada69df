// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeStoreModule, installFakeShell, type FakeCommand, type FakeShell } from '$lib/shell/fake-shell';

type Module = typeof import('./window-state.svelte');

// Each test loads the store afresh (it restores once per page), which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

interface FakeWindow {
  width: number; // physical
  height: number;
  x: number;
  y: number;
  scale: number;
  maximized: boolean;
}

let fake: FakeShell;
let files: ReturnType<typeof fakeStoreModule>;
let win: FakeWindow;
let mod: Module;

function windowCommands(): Record<string, FakeCommand> {
  return {
    'plugin:window|inner_size': () => ({ width: win.width, height: win.height }),
    'plugin:window|outer_position': () => ({ x: win.x, y: win.y }),
    'plugin:window|scale_factor': () => win.scale,
    'plugin:window|is_maximized': () => win.maximized,
    'plugin:window|maximize': () => ((win.maximized = true), null),
    'plugin:window|unmaximize': () => ((win.maximized = false), null),
    'plugin:window|set_size': ({ value }) => {
      const { width, height } = value as { width: number; height: number };
      Object.assign(win, { width: width * win.scale, height: height * win.scale });
      return null;
    },
    'plugin:window|set_position': ({ value }) => {
      const { x, y } = value as { x: number; y: number };
      Object.assign(win, { x: x * win.scale, y: y * win.scale });
      return null;
    },
    'plugin:window|current_monitor': () => ({ size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 1 }),
    'plugin:window|available_monitors': () => [{ size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 1 }]
  };
}

async function start(stored?: unknown, window: Partial<FakeWindow> = {}): Promise<void> {
  win = { width: 400, height: 600, x: 760, y: 240, scale: 1, maximized: false, ...window };
  files = fakeStoreModule();
  if (stored !== undefined) files.saved.set('window-state.json', { windowState: stored });
  fake = installFakeShell({ ...files.commands, ...windowCommands() });
  vi.resetModules();
  mod = await import('./window-state.svelte');
}

const savedRecord = () => files.saved.get('window-state.json')?.windowState;
const saves = () => fake.commandNames().filter((name) => name === 'plugin:store|save').length;
const sent = (name: string) => fake.calls.filter((call) => call.cmd === `plugin:window|${name}`).map((call) => call.args.value ?? null);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('restore at mount', () => {
  it('writes the current geometry at once when nothing is stored (a fresh 400 × 600 window has no preset)', async () => {
    await start();
    await mod.windowStateStore.restoreWindowState();
    expect(savedRecord()).toEqual({ width: 400, height: 600, x: 760, y: 240, maximized: false, preset: null });
  });

  it('converts the captured geometry to logical pixels', async () => {
    await start(undefined, { width: 1040, height: 1360, x: 200, y: 100, scale: 2 });
    await mod.windowStateStore.restoreWindowState();
    expect(savedRecord()).toMatchObject({ width: 520, height: 680, x: 100, y: 50, preset: 'standard' });
  });

  it('applies a stored record without writing it, keeping its preset and extra fields', async () => {
    await start({ width: 700, height: 900, x: 10, y: 20, maximized: false, preset: 'large', note: 'kept' });
    await mod.windowStateStore.restoreWindowState();
    expect(sent('set_size')).toEqual([{ width: 700, height: 900 }]);
    expect(sent('set_position')).toEqual([{ x: 10, y: 20 }]);
    expect(mod.windowState.current).toMatchObject({ preset: 'large', note: 'kept' });
    expect(saves()).toBe(0);
  });

  it('maximises a window stored maximised and sets no size', async () => {
    await start({ width: 520, height: 680, x: 0, y: 0, maximized: true, preset: null });
    await mod.windowStateStore.restoreWindowState();
    expect(win.maximized).toBe(true);
    expect(sent('set_size')).toEqual([]);
  });

  it.each<[string, object, object, object]>([
    ['off every monitor', { width: 520, height: 680, x: 6000, y: -3000, maximized: false, preset: 'standard' }, { width: 400, height: 400 }, { x: 760, y: 340 }],
    ['without a size', { width: null, height: null, x: 40, y: 30, maximized: false, preset: null }, { width: 400, height: 400 }, { x: 40, y: 30 }]
  ])('brings a window stored %s back on screen at the minimum size and saves that', async (_name, stored, size, position) => {
    await start(stored);
    await mod.windowStateStore.restoreWindowState();
    expect(sent('set_size')).toEqual([size]);
    expect(sent('set_position')).toEqual([position]);
    await vi.advanceTimersByTimeAsync(250);
    expect(savedRecord()).toMatchObject({ ...size, ...position });
  });

  it('runs once per page and not at all outside the shell', async () => {
    await start({ width: 520, height: 680, x: 1, y: 2, maximized: false, preset: 'standard' });
    await mod.windowStateStore.restoreWindowState();
    await mod.windowStateStore.restoreWindowState();
    expect(sent('set_size')).toHaveLength(1);

    fake.remove();
    vi.resetModules();
    mod = await import('./window-state.svelte');
    const cleanup = await mod.windowStateStore.restoreWindowState();
    expect(typeof cleanup).toBe('function');
    expect(mod.windowState.current.width).toBeNull();
  });
});

describe('following the window', () => {
  it('writes a burst of resizes and moves once, 250 ms after the last, with the final geometry', async () => {
    await start({ width: 400, height: 600, x: 0, y: 0, maximized: false, preset: null }, { scale: 2 });
    await mod.windowStateStore.restoreWindowState();
    const before = saves();
    fake.emit('window://resized', { width: 900, height: 1100 });
    await vi.advanceTimersByTimeAsync(100);
    fake.emit('window://moved', { x: 300, y: 500 });
    await vi.advanceTimersByTimeAsync(200);
    fake.emit('window://resized', { width: 1040, height: 1360 });
    await vi.advanceTimersByTimeAsync(249);
    expect(saves()).toBe(before);
    expect(mod.windowState.current).toMatchObject({ width: 520, height: 680, preset: 'standard' });
    await vi.advanceTimersByTimeAsync(1);
    expect(saves()).toBe(before + 1);
    expect(savedRecord()).toEqual({ width: 520, height: 680, x: 150, y: 250, maximized: false, preset: 'standard' });
  });

  it.each<[string, number, number, string | null]>([
    ['405 × 535 records note', 405, 535, 'note'],
    ['409 × 530 records no preset', 409, 530, null]
  ])('a user resize to %s', async (_name, width, height, preset) => {
    await start({ width: 400, height: 600, x: 0, y: 0, maximized: false, preset: null });
    await mod.windowStateStore.restoreWindowState();
    fake.emit('window://resized', { width, height });
    await vi.advanceTimersByTimeAsync(250);
    expect(savedRecord()).toMatchObject({ width, height, preset });
  });

  it('records a maximised window without a preset, and a move of it changes only the maximised flag', async () => {
    await start({ width: 520, height: 680, x: 5, y: 6, maximized: false, preset: 'standard' });
    await mod.windowStateStore.restoreWindowState();
    win.maximized = true;
    fake.emit('window://resized', { width: 1920, height: 1050 });
    fake.emit('window://moved', { x: 0, y: 0 });
    await vi.advanceTimersByTimeAsync(250);
    expect(savedRecord()).toEqual({ width: 1920, height: 1050, x: 5, y: 6, maximized: true, preset: null });
  });

  it('records a move made as soon as the first record of a fresh window is written', async () => {
    await start();
    const save = files.commands['plugin:store|save'];
    let moved = false;
    fake.remove();
    fake = installFakeShell({
      ...files.commands,
      ...windowCommands(),
      'plugin:store|save': (args) => {
        const reply = save(args);
        if (!moved) {
          moved = true;
          Object.assign(win, { x: 70, y: 50 });
          fake.emit('window://moved', { x: 70, y: 50 });
        }
        return reply;
      }
    });
    vi.resetModules();
    mod = await import('./window-state.svelte');
    await mod.windowStateStore.restoreWindowState();
    await vi.advanceTimersByTimeAsync(250);
    expect(savedRecord()).toMatchObject({ x: 70, y: 50 });
  });

  it('stops following after the clean-up, while a pending write still happens', async () => {
    await start({ width: 400, height: 600, x: 0, y: 0, maximized: false, preset: null });
    const cleanup = await mod.windowStateStore.restoreWindowState();
    fake.emit('window://resized', { width: 520, height: 680 });
    cleanup();
    fake.emit('window://resized', { width: 700, height: 900 });
    await vi.advanceTimersByTimeAsync(250);
    expect(savedRecord()).toMatchObject({ width: 520, height: 680 });
  });
});

describe('presets', () => {
  it('choosing Large while maximised unmaximises, resizes and records at once', async () => {
    await start({ width: 520, height: 680, x: 0, y: 0, maximized: true, preset: null }, { x: 80, y: 60 });
    await mod.windowStateStore.restoreWindowState();
    await mod.windowStateStore.applyWindowPreset('large');
    expect(win.maximized).toBe(false);
    expect(sent('set_size').at(-1)).toEqual({ width: 700, height: 900 });
    expect(savedRecord()).toEqual({ width: 700, height: 900, x: 80, y: 60, maximized: false, preset: 'large' });
  });

  it('ignores a name that is not a preset', async () => {
    await start();
    await mod.windowStateStore.applyWindowPreset('huge');
    expect(sent('set_size')).toEqual([]);
    expect(saves()).toBe(0);
  });

  it('outside the shell records the preset size only', async () => {
    vi.resetModules();
    mod = await import('./window-state.svelte');
    await mod.windowStateStore.applyWindowPreset('note');
    expect(mod.windowState.current).toEqual({ width: 400, height: 530, x: null, y: null, maximized: false, preset: 'note' });
    expect(JSON.parse(localStorage.getItem('quorvel:window-state.json')!)).toEqual({ windowState: mod.windowState.current });
  });
});

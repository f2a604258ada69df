// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { WindowControls } from './window-controls.svelte';

let fake: FakeShell | undefined;
let error: ReturnType<typeof vi.spyOn>;
let above: boolean;
let maximized: boolean;

function shell(overrides: Record<string, (args: Record<string, unknown>) => unknown> = {}): FakeShell {
  return installFakeShell({
    get_always_on_top_state: () => above,
    set_always_on_top_state: ({ value }) => ((above = value as boolean), null),
    toggle_maximize_window: () => (maximized = !maximized),
    minimize_window: () => null,
    close_window: () => null,
    'plugin:window|is_maximized': () => maximized,
    ...overrides
  });
}

beforeEach(() => {
  above = true;
  maximized = false;
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  fake = undefined;
  vi.restoreAllMocks();
});

describe('WindowControls', () => {
  it('shows the pin the window manager applied and re-reads the maximised state on resize', async () => {
    fake = shell();
    const controls = new WindowControls();
    await controls.mount();
    expect([controls.pinned, controls.maximized]).toEqual([true, false]);
    maximized = true;
    await vi.waitFor(() => {
      fake!.emit('window://resized', { width: 1920, height: 1080 });
      expect(controls.maximized).toBe(true);
    });
  });

  it('shows the pin without waiting for the maximised state', async () => {
    let answerMaximized: (value: boolean) => void = () => {};
    fake = shell({ 'plugin:window|is_maximized': () => new Promise<boolean>((resolve) => (answerMaximized = resolve)) });
    const controls = new WindowControls();
    const mounted = controls.mount();
    await vi.waitFor(() => expect(controls.pinned).toBe(true));
    answerMaximized(true);
    await mounted;
    expect(controls.maximized).toBe(true);
  });

  it('toggles the pin and shows what the native side reads back', async () => {
    fake = shell({ set_always_on_top_state: () => null }); // the window manager refuses: nothing changes
    const controls = new WindowControls();
    await controls.mount();
    await controls.togglePin();
    expect(fake.calls.find((call) => call.cmd === 'set_always_on_top_state')?.args).toEqual({ value: false });
    expect(controls.pinned).toBe(true);
  });

  it.each<[string, (c: WindowControls) => Promise<void>, string, string]>([
    ['pin', (c) => c.togglePin(), 'set_always_on_top_state', 'Failed to toggle always-on-top'],
    ['minimise', (c) => c.minimize(), 'minimize_window', 'Failed to minimize window:'],
    ['maximise', (c) => c.toggleMaximize(), 'toggle_maximize_window', 'Failed to toggle maximize:'],
    ['close', (c) => c.close(), 'close_window', 'Failed to close window:']
  ])('logs a failed %s and keeps the state shown', async (_name, act, command, message) => {
    fake = shell({
      [command]: () => {
        throw 'main window not found';
      }
    });
    const controls = new WindowControls();
    await controls.mount();
    await act(controls);
    expect(error).toHaveBeenCalledWith(message, 'main window not found');
    expect([controls.pinned, controls.maximized]).toEqual([true, false]);
  });

  it('takes the maximised state from the reply', async () => {
    fake = shell();
    const controls = new WindowControls();
    await controls.mount();
    await controls.toggleMaximize();
    expect(controls.maximized).toBe(true);
  });

  it('does nothing outside the shell', async () => {
    const controls = new WindowControls();
    await controls.mount();
    await controls.togglePin();
    await controls.close();
    expect([controls.pinned, controls.maximized]).toEqual([false, false]);
    expect(error).not.toHaveBeenCalled();
  });
});

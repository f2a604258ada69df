// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import * as service from './window.service';

let fake: FakeShell | undefined;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  fake = undefined;
  delete window.__QUORVEL_BRIDGE__;
  vi.restoreAllMocks();
});

describe('the window handle', () => {
  it('is null outside the shell', async () => {
    expect(await service.currentWindow()).toBeNull();
  });

  it('gives a window handle whose operations name the window', async () => {
    fake = installFakeShell(
      {
        'plugin:window|inner_size': () => ({ width: 800, height: 1200 }),
        'plugin:window|set_size': () => null
      },
      'main'
    );
    const handle = await service.currentWindow();
    expect(await handle?.innerSize()).toEqual({ width: 800, height: 1200 });
    await handle?.setSize(520, 680);
    expect(fake.calls).toEqual([
      { cmd: 'plugin:window|inner_size', args: { label: 'main' } },
      { cmd: 'plugin:window|set_size', args: { label: 'main', value: { width: 520, height: 680 } } }
    ]);
    expect(typeof window.__QUORVEL_BRIDGE__?.getCurrentWindow).toBe('function');
  });
});

describe('bringWindowForward', () => {
  it('logs a window that cannot be raised', async () => {
    fake = installFakeShell({
      'plugin:window|unminimize': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:window|show': () => {
        throw 'window not found: main';
      }
    });
    await service.bringWindowForward('Failed to focus application window for reminder:');
    expect(error).toHaveBeenCalledWith('Failed to focus application window for reminder:', 'window not found: main');
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';

type Bridge = typeof import('./native-bridge');

// Every test starts from a fresh page.
async function freshBridge(): Promise<Bridge> {
  vi.resetModules();
  return import('./native-bridge');
}

let bridge: Bridge;
let fake: FakeShell | undefined;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  bridge = await freshBridge();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  fake = undefined;
  delete window.__QUORVEL_BRIDGE__;
  vi.restoreAllMocks();
});

function warnings(): string[] {
  return warn.mock.calls.map((args: unknown[]) => String(args[0]));
}

describe('outside the shell', () => {
  it('detects no shell and degrades every lenient operation to null', async () => {
    expect(bridge.isNativeShell()).toBe(false);
    expect(await bridge.invokeLenient('get_tasks')).toBeNull();
    expect(await bridge.listenNative('reminder-triggered', () => {})).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  it('rejects a strict invoke at once, naming the command', async () => {
    await expect(bridge.invokeStrict('get_tasks')).rejects.toThrow('"get_tasks"');
  });

  it('notices a shell injected after the first question', () => {
    expect(bridge.isNativeShell()).toBe(false);
    fake = installFakeShell();
    expect(bridge.isNativeShell()).toBe(true);
  });
});

describe('strict and lenient invoke in the shell', () => {
  const notReady = new Error('The Quorvel shell is not initialized: __QUORVEL_SHELL__ is missing.');

  it.each([
    { name: 'a reply', outcome: () => [1, 2], strict: { value: [1, 2] }, lenient: [1, 2], warning: undefined },
    {
      name: "a command's error text",
      outcome: () => {
        throw 'failed to open task store: disk full';
      },
      strict: { error: 'failed to open task store: disk full' },
      lenient: null,
      warning: '[nativeBridge] Failed invoke "cmd"'
    },
    {
      name: 'a not-ready error',
      outcome: () => {
        throw notReady;
      },
      strict: { error: notReady },
      lenient: null,
      warning: '[nativeBridge] Invoke of "cmd" deferred until the native shell is ready.'
    }
  ])('passes on $name', async ({ outcome, strict, lenient, warning }) => {
    fake = installFakeShell({ cmd: outcome });

    if ('value' in strict) await expect(bridge.invokeStrict('cmd', { a: 1 })).resolves.toEqual(strict.value);
    else await expect(bridge.invokeStrict('cmd', { a: 1 })).rejects.toBe(strict.error);
    expect(warn).not.toHaveBeenCalled();

    expect(await bridge.invokeLenient('cmd', { a: 1 })).toEqual(lenient);
    expect(warnings()).toEqual(warning ? [warning] : []);
    expect(fake.calls).toEqual([
      { cmd: 'cmd', args: { a: 1 } },
      { cmd: 'cmd', args: { a: 1 } }
    ]);
  });

  it('sends an empty argument object when none is given and records the resolved functions', async () => {
    fake = installFakeShell({ get_tasks: () => [] });
    await bridge.invokeStrict('get_tasks');
    expect(fake.calls).toEqual([{ cmd: 'get_tasks', args: {} }]);
    expect(typeof window.__QUORVEL_BRIDGE__?.invoke).toBe('function');
    expect(window.__QUORVEL_BRIDGE__?.listen).toBeUndefined();
  });
});

describe('events', () => {
  it('delivers shell events until unlistened', async () => {
    fake = installFakeShell();
    const payloads: unknown[] = [];
    const unlisten = await bridge.listenNative('reminder-triggered', (event) => payloads.push(event.payload));
    fake.emit('reminder-triggered', { body: 'b', taskId: 't', title: 'x' });
    unlisten?.();
    fake.emit('reminder-triggered', { body: 'late' });
    expect(payloads).toEqual([{ body: 'b', taskId: 't', title: 'x' }]);
    expect(typeof window.__QUORVEL_BRIDGE__?.listen).toBe('function');
  });
});

describe('isShellNotReadyError', () => {
  it.each([
    { error: new ReferenceError('Cannot access uninitialized variable.'), expected: true },
    { error: new ReferenceError('x is not defined'), expected: false },
    { error: new Error('The Quorvel shell is not initialised yet'), expected: true },
    { error: 'quorvel shell failed to INITIALIZE', expected: true },
    { error: new Error('failed to initialize the task store'), expected: false },
    { error: 'failed to open task store', expected: false },
    { error: undefined, expected: false }
  ])('$error → $expected', ({ error, expected }) => {
    expect(bridge.isShellNotReadyError(error)).toBe(expected);
  });
});

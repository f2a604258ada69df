// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';

type Bridge = typeof import('./native-bridge');

// Every test starts from a fresh page: the bridge keeps what it resolved for the page's life.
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
    expect(await bridge.currentWindow()).toBeNull();
    expect(await bridge.getDataDir()).toBeNull();
    expect(await bridge.loadAutostartModule()).toBeNull();
    await bridge.ensureNotificationPermission();
    expect(warn).not.toHaveBeenCalled();
  });

  it('rejects a strict invoke at once, naming the command', async () => {
    await expect(bridge.invokeStrict('get_tasks')).rejects.toThrow('"get_tasks"');
  });

  it('refuses to open paths', async () => {
    await expect(bridge.openPath('/tmp')).rejects.toThrow(/unavailable to open paths/);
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

describe('events and the window', () => {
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

  it('gives a window handle whose operations name the window', async () => {
    fake = installFakeShell(
      {
        'plugin:window|inner_size': () => ({ width: 800, height: 1200 }),
        'plugin:window|set_size': () => null
      },
      'main'
    );
    const handle = await bridge.currentWindow();
    expect(await handle?.innerSize()).toEqual({ width: 800, height: 1200 });
    await handle?.setSize(520, 680);
    expect(fake.calls).toEqual([
      { cmd: 'plugin:window|inner_size', args: { label: 'main' } },
      { cmd: 'plugin:window|set_size', args: { label: 'main', value: { width: 520, height: 680 } } }
    ]);
    expect(typeof window.__QUORVEL_BRIDGE__?.getCurrentWindow).toBe('function');
  });
});

describe('openExternal', () => {
  const refuse = () => {
    throw 'refused';
  };
  const accept = () => null;

  it.each([
    { url: 'javascript:alert(1)', message: 'Blocked external URL scheme.' },
    { url: 'file:///etc/passwd', message: 'Blocked external URL scheme.' },
    { url: 'not a url', message: 'Blocked external URL scheme.' }
  ])('blocks $url before anything is sent', async ({ url, message }) => {
    fake = installFakeShell({ open_external_shell: accept, 'plugin:opener|open_url': accept });
    await expect(bridge.openExternal(url)).rejects.toThrow(message);
    expect(fake.calls).toEqual([]);
  });

  it.each([
    {
      name: 'an https URL opened by the app command',
      url: 'https://example.com/a',
      command: accept,
      opener: accept,
      sent: ['open_external_shell'],
      browser: false
    },
    {
      name: 'an http URL the app command fails to open, opened by the opener',
      url: 'http://example.com/',
      command: refuse,
      opener: accept,
      sent: ['open_external_shell', 'plugin:opener|open_url'],
      browser: false
    },
    {
      name: 'a mailto URL refused by both, opened in a new browsing context',
      url: 'mailto:someone@example.com',
      command: refuse,
      opener: refuse,
      sent: ['open_external_shell', 'plugin:opener|open_url'],
      browser: true
    }
  ])('in the shell: $name', async ({ url, command, opener, sent, browser }) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    fake = installFakeShell({ open_external_shell: command, 'plugin:opener|open_url': opener });
    await bridge.openExternal(url);
    expect(fake.commandNames()).toEqual(sent);
    expect(fake.calls.every((call) => call.args.url === url)).toBe(true);
    expect(open).toHaveBeenCalledTimes(browser ? 1 : 0);
  });

  it('opens a new browsing context without the opener outside the shell', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await bridge.openExternal('https://example.com/');
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener,noreferrer');
  });

  it('does nothing for an empty URL', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await bridge.openExternal('');
    expect(open).not.toHaveBeenCalled();
  });
});

describe('openPath and the data directory', () => {
  it('passes the refusal of the path opener on to the caller', async () => {
    fake = installFakeShell();
    await expect(bridge.openPath('/data')).rejects.toBe('plugin:opener|open_path not allowed. Command not found');
    expect(fake.calls).toEqual([{ cmd: 'plugin:opener|open_path', args: { path: '/data' } }]);
  });

  it.each([
    { reply: () => '/home/u/.local/share/app.quorvel.desktop', expected: '/home/u/.local/share/app.quorvel.desktop' },
    { reply: () => 42, expected: null },
    {
      reply: () => {
        throw 'application paths unavailable';
      },
      expected: null
    }
  ])('reads the data directory as $expected', async ({ reply, expected }) => {
    fake = installFakeShell({ get_data_dir_command: reply });
    expect(await bridge.getDataDir()).toBe(expected);
  });
});

describe('ensureNotificationPermission', () => {
  const permissionDenied = '[nativeBridge] Notification permission not granted, reminders will be disabled.';
  const requestFailed = '[nativeBridge] Failed to request notification permission:';

  it.each([
    { name: 'granted already', granted: () => true, request: () => 'granted', sent: 1, warning: undefined },
    { name: 'granted on request', granted: () => false, request: () => 'granted', sent: 2, warning: undefined },
    { name: 'denied on request', granted: () => false, request: () => 'denied', sent: 2, warning: permissionDenied },
    {
      name: 'a failing check',
      granted: () => {
        throw 'no notification service';
      },
      request: () => 'granted',
      sent: 1,
      warning: requestFailed
    }
  ])('$name', async ({ granted, request, sent, warning }) => {
    fake = installFakeShell({
      'plugin:notification|is_permission_granted': granted,
      'plugin:notification|request_permission': request
    });
    await expect(bridge.ensureNotificationPermission()).resolves.toBeUndefined();
    expect(fake.calls).toHaveLength(sent);
    expect(warnings()).toEqual(warning ? [warning] : []);
  });
});

describe('shell modules', () => {
  it('drives launch at login through the autostart module', async () => {
    fake = installFakeShell({ 'plugin:autostart|is_enabled': () => true, 'plugin:autostart|enable': () => null });
    const autostart = await bridge.loadAutostartModule();
    expect(await autostart?.isEnabled()).toBe(true);
    await autostart?.enable();
    expect(fake.commandNames()).toEqual(['plugin:autostart|is_enabled', 'plugin:autostart|enable']);
    expect(await bridge.loadAutostartModule()).toBe(autostart);
  });

  it('prefers a module the shell exposes itself', async () => {
    fake = installFakeShell();
    const exposed = { isEnabled: async () => false, enable: async () => {}, disable: async () => {} };
    fake.shell.plugins = { autostart: exposed };
    expect(await bridge.loadAutostartModule()).toBe(exposed);
  });

  it('reads the app name and version from the app module', async () => {
    fake = installFakeShell({ 'plugin:app|name': () => 'Quorvel', 'plugin:app|version': () => '0.6.15' });
    expect([await bridge.getAppName(), await bridge.getAppVersion()]).toEqual(['Quorvel', '0.6.15']);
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

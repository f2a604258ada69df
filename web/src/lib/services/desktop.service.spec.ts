// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';

type Desktop = typeof import('./desktop.service');

let desktop: Desktop;
let fake: FakeShell | undefined;
let warn: ReturnType<typeof vi.spyOn>;

// Every test starts from a fresh page: each shell module is loaded once per page and kept.
beforeEach(async () => {
  vi.resetModules();
  desktop = await import('./desktop.service');
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  fake = undefined;
  vi.restoreAllMocks();
});

function warnings(): string[] {
  return warn.mock.calls.map((args: unknown[]) => String(args[0]));
}

describe('outside the shell', () => {
  it('degrades every operation to nothing, without a warning', async () => {
    expect(await desktop.getDataDir()).toBeNull();
    expect(await desktop.loadAutostartModule()).toBeNull();
    await desktop.ensureNotificationPermission();
    expect(warn).not.toHaveBeenCalled();
  });

  it('refuses to open paths', async () => {
    await expect(desktop.openPath('/tmp')).rejects.toThrow(/unavailable to open paths/);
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
    await expect(desktop.openExternal(url)).rejects.toThrow(message);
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
    await desktop.openExternal(url);
    expect(fake.commandNames()).toEqual(sent);
    expect(fake.calls.every((call) => call.args.url === url)).toBe(true);
    expect(open).toHaveBeenCalledTimes(browser ? 1 : 0);
  });

  it('opens a new browsing context without the opener outside the shell', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await desktop.openExternal('https://example.com/');
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener,noreferrer');
  });

  it('does nothing for an empty URL', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await desktop.openExternal('');
    expect(open).not.toHaveBeenCalled();
  });
});

describe('openPath and the data directory', () => {
  it('passes the refusal of the path opener on to the caller', async () => {
    fake = installFakeShell();
    await expect(desktop.openPath('/data')).rejects.toBe('plugin:opener|open_path not allowed. Command not found');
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
    expect(await desktop.getDataDir()).toBe(expected);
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
    await expect(desktop.ensureNotificationPermission()).resolves.toBeUndefined();
    expect(fake.calls).toHaveLength(sent);
    expect(warnings()).toEqual(warning ? [warning] : []);
  });
});

describe('shell modules', () => {
  it('drives launch at login through the autostart module', async () => {
    fake = installFakeShell({ 'plugin:autostart|is_enabled': () => true, 'plugin:autostart|enable': () => null });
    const autostart = await desktop.loadAutostartModule();
    expect(await autostart?.isEnabled()).toBe(true);
    await autostart?.enable();
    expect(fake.commandNames()).toEqual(['plugin:autostart|is_enabled', 'plugin:autostart|enable']);
    expect(await desktop.loadAutostartModule()).toBe(autostart);
  });

  it('prefers a module the shell exposes itself', async () => {
    fake = installFakeShell();
    const exposed = { isEnabled: async () => false, enable: async () => {}, disable: async () => {} };
    fake.shell.plugins = { autostart: exposed };
    expect(await desktop.loadAutostartModule()).toBe(exposed);
  });

  it('reads the app name and version from the app module', async () => {
    fake = installFakeShell({ 'plugin:app|name': () => 'Quorvel', 'plugin:app|version': () => '0.6.15' });
    expect([await desktop.getAppName(), await desktop.getAppVersion()]).toEqual(['Quorvel', '0.6.15']);
  });
});

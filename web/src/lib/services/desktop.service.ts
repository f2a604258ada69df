// The desktop's own services as the page uses them: notifications permission, launch at login,
// opening addresses and local paths outside the page, the data folder and the app's name and
// version. Each shell module is loaded at most once per page and only in the shell; outside it
// every operation degrades (only `openPath` throws there).

import { invokeLenient, invokeStrict, isNativeShell, isShellNotReadyError } from './native-bridge';

export interface NotificationModule {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
}

export interface AutostartModule {
  isEnabled(): Promise<boolean>;
  enable(): Promise<void>;
  disable(): Promise<void>;
}

export interface OpenerModule {
  openUrl(url: string): Promise<void>;
  openPath(path: string): Promise<void>;
}

// The shell's own console prefix: these lines belong to the page's road to the native side.
const LOG = '[nativeBridge]';
const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

type ModuleName = 'notification' | 'autostart' | 'opener';

function exposedModule<T>(name: ModuleName): T | undefined {
  const module = window.__QUORVEL_SHELL__?.plugins?.[name];
  return module && typeof module === 'object' ? (module as T) : undefined;
}

const moduleLoads = new Map<ModuleName, Promise<unknown>>();

// A module the shell exposes ready-made wins over the page's own binding when `preferExposed`.
function loadShellModule<T>(
  name: ModuleName,
  importBinding: () => Promise<T>,
  options: { preferExposed: boolean }
): Promise<T | null> {
  if (!isNativeShell()) return Promise.resolve(null);
  const known = moduleLoads.get(name);
  if (known) return known as Promise<T | null>;
  const pending = (async (): Promise<T | null> => {
    if (options.preferExposed) {
      const exposed = exposedModule<T>(name);
      if (exposed) return exposed;
    }
    try {
      return await importBinding();
    } catch (error) {
      if (!isShellNotReadyError(error)) console.error(`${LOG} Failed to load ${name} plugin:`, error);
      return options.preferExposed ? (exposedModule<T>(name) ?? null) : null;
    }
  })();
  moduleLoads.set(name, pending);
  return pending;
}

function loadNotificationModule(): Promise<NotificationModule | null> {
  return loadShellModule<NotificationModule>('notification', () => import('$lib/shell/notification'), {
    preferExposed: true
  });
}

/** The launch-at-login module, or null outside the shell. */
export function loadAutostartModule(): Promise<AutostartModule | null> {
  return loadShellModule<AutostartModule>('autostart', () => import('$lib/shell/autostart'), {
    preferExposed: true
  });
}

function loadOpenerModule(): Promise<OpenerModule | null> {
  return loadShellModule<OpenerModule>('opener', () => import('$lib/shell/opener'), { preferExposed: false });
}

/** Checks, and when needed requests, the permission to show notifications. Never throws. */
export async function ensureNotificationPermission(): Promise<void> {
  const notification = await loadNotificationModule();
  if (!notification) return;
  try {
    if (await notification.isPermissionGranted()) return;
    const answer = await notification.requestPermission();
    if (answer !== 'granted') console.warn(`${LOG} Notification permission not granted, reminders will be disabled.`);
  } catch (error) {
    console.warn(`${LOG} Failed to request notification permission:`, error);
  }
}

/**
 * Opens an http, https or mailto address outside the page: through the app's own command, else
 * the opener module, else (in a plain browser) a new browsing context.
 */
export async function openExternal(url: string): Promise<void> {
  if (!url) return;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error('Blocked external URL scheme.');
  }
  if (!EXTERNAL_SCHEMES.has(parsed.protocol)) throw new Error('Blocked external URL scheme.');

  if (isNativeShell()) {
    try {
      await invokeStrict('open_external_shell', { url });
      return;
    } catch (error) {
      console.warn(`${LOG} Failed to open external URL via custom command:`, error);
    }
    try {
      const opener = await loadOpenerModule();
      if (opener) {
        await opener.openUrl(url);
        return;
      }
    } catch (error) {
      console.warn(`${LOG} Failed to open external URL via opener plugin:`, error);
    }
  }

  if (typeof window !== 'undefined' && typeof window.open === 'function') {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  throw new Error('No runtime is available to open external links.');
}

/** Opens a local path with the system opener. Throws outside the shell or without the opener. */
export async function openPath(path: string): Promise<void> {
  if (!path) return;
  if (!isNativeShell()) throw new Error('The native shell is unavailable to open paths.');
  const opener = await loadOpenerModule();
  if (!opener) throw new Error('The opener module is not available.');
  await opener.openPath(path);
}

/** The native data directory, or null outside the shell or when the command fails. */
export async function getDataDir(): Promise<string | null> {
  const dir = await invokeLenient<string>('get_data_dir_command');
  return typeof dir === 'string' ? dir : null;
}

/** The application's version from the shell's app module (shell only). */
export async function getAppVersion(): Promise<string> {
  return (await import('$lib/shell/app')).getVersion();
}

/** The application's name from the shell's app module (shell only). */
export async function getAppName(): Promise<string> {
  return (await import('$lib/shell/app')).getName();
}

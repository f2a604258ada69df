// The page's only road to the native side: app commands, shell events, the page's own window and
// the shell modules (notification, launch at login, opener). In a plain browser every operation
// degrades instead of failing; only `invokeStrict` and `openPath` throw there.
//
// Shell functions and modules are resolved once per page and then kept; two callers asking before
// a load has finished share the same pending load.

import type { ShellEventHandler, UnlistenFn } from '$lib/shell/core';
import type { ShellWindow } from '$lib/shell/window';

export type InvokeArgs = Record<string, unknown>;
export type InvokeFn = (cmd: string, args?: InvokeArgs) => Promise<unknown>;
export type ListenFn = (event: string, handler: ShellEventHandler) => Promise<UnlistenFn>;
export type WindowGetter = () => ShellWindow;

export interface BridgeRecord {
  invoke?: InvokeFn;
  listen?: ListenFn;
  getCurrentWindow?: WindowGetter;
}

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

declare global {
  interface Window {
    __QUORVEL_BRIDGE__?: BridgeRecord;
  }
}

const LOG = '[nativeBridge]';
const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** True when the page runs inside the desktop shell; asked afresh at every call. */
export function isNativeShell(): boolean {
  return typeof window !== 'undefined' && window.__QUORVEL_SHELL__ != null;
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/**
 * Whether an error only means that the shell has not finished setting itself up yet; such errors
 * are warnings (or silent), never errors.
 */
export function isShellNotReadyError(error: unknown): boolean {
  const message = errorMessage(error);
  if (error instanceof ReferenceError && /uninitialized/i.test(message)) return true;
  return /quorvel shell|__QUORVEL_SHELL__/i.test(message) && /initiali[sz]e/i.test(message);
}

function recordBridge<K extends keyof BridgeRecord>(name: K, fn: NonNullable<BridgeRecord[K]>): void {
  const record = (window.__QUORVEL_BRIDGE__ ??= {});
  record[name] = fn;
}

const resolvedFunctions = new Map<keyof BridgeRecord, Promise<unknown>>();

// Takes a shell function from the injected global, else from the page's binding module. A failed
// import is forgotten so that a later call tries again.
function resolveShellFunction<K extends keyof BridgeRecord>(
  name: K,
  fromGlobals: () => BridgeRecord[K] | undefined,
  fromBinding: () => Promise<NonNullable<BridgeRecord[K]>>
): Promise<NonNullable<BridgeRecord[K]>> {
  const known = resolvedFunctions.get(name);
  if (known) return known as Promise<NonNullable<BridgeRecord[K]>>;
  const pending = (async (): Promise<NonNullable<BridgeRecord[K]>> => {
    let fn: BridgeRecord[K] | undefined = fromGlobals();
    if (!fn) {
      try {
        fn = await fromBinding();
      } catch (error) {
        resolvedFunctions.delete(name);
        fn = fromGlobals();
        if (!fn) throw error;
      }
    }
    const resolved = fn as NonNullable<BridgeRecord[K]>;
    recordBridge(name, resolved);
    return resolved;
  })();
  resolvedFunctions.set(name, pending);
  return pending;
}

function resolveInvoke(): Promise<InvokeFn> {
  return resolveShellFunction(
    'invoke',
    () => {
      const shell = window.__QUORVEL_SHELL__;
      return typeof shell?.invoke === 'function' ? shell.invoke.bind(shell) : undefined;
    },
    async () => (await import('$lib/shell/core')).invoke
  );
}

function resolveListen(): Promise<ListenFn> {
  return resolveShellFunction(
    'listen',
    () => {
      const shell = window.__QUORVEL_SHELL__;
      return typeof shell?.listen === 'function' ? shell.listen.bind(shell) : undefined;
    },
    async () => (await import('$lib/shell/event')).listen
  );
}

function resolveWindowGetter(): Promise<WindowGetter> {
  // The global carries only the window's label; the operations come from the window binding.
  return resolveShellFunction('getCurrentWindow', () => undefined, async () => (await import('$lib/shell/window')).getCurrent);
}

/**
 * Sends a command to the native side. Outside the shell it rejects at once without sending; in the
 * shell a command's error rejects with the command's error text (a plain string).
 */
export async function invokeStrict<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  if (!isNativeShell()) throw new Error(`The native shell is unavailable for "${cmd}".`);
  const invoke = await resolveInvoke();
  return (await invoke(cmd, args ?? {})) as T;
}

/** Like `invokeStrict`, but gives null outside the shell and on any failure; never rejects. */
export async function invokeLenient<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T | null> {
  if (!isNativeShell()) return null;
  try {
    return await invokeStrict<T>(cmd, args);
  } catch (error) {
    if (isShellNotReadyError(error)) {
      console.warn(`${LOG} Invoke of "${cmd}" deferred until the native shell is ready.`, error);
    } else {
      console.warn(`${LOG} Failed invoke "${cmd}"`, error);
    }
    return null;
  }
}

/** Subscribes to a shell event; null outside the shell. The handler gets the shell's event object. */
export async function listenNative<T = unknown>(
  event: string,
  handler: ShellEventHandler<T>
): Promise<UnlistenFn | null> {
  if (!isNativeShell()) return null;
  const listen = await resolveListen();
  return listen(event, handler as ShellEventHandler);
}

/** The handle of the page's own window; null outside the shell. */
export async function currentWindow(): Promise<ShellWindow | null> {
  if (!isNativeShell()) return null;
  const getCurrent = await resolveWindowGetter();
  return getCurrent();
}

type ModuleName = 'notification' | 'autostart' | 'opener';

function exposedModule<T>(name: ModuleName): T | undefined {
  const plugins = window.__QUORVEL_SHELL__?.plugins;
  const module = plugins?.[name];
  return module && typeof module === 'object' ? (module as T) : undefined;
}

const moduleLoads = new Map<ModuleName, Promise<unknown>>();

// Loads a shell module at most once per page, and only in the shell.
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

export const nativeBridge = {
  isNativeShell,
  invokeStrict,
  invokeLenient,
  listenNative,
  currentWindow,
  openExternal,
  openPath,
  getDataDir,
  ensureNotificationPermission,
  loadAutostartModule,
  getAppVersion,
  getAppName
};

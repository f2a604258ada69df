// The page's only road to the native side: whether the page runs in the desktop shell, the strict
// and lenient command invoke, and the subscription to the shell's events. Typed wrappers over
// single commands live in the other services; components never name a native command.
//
// In a plain browser nothing is sent: `invokeStrict` rejects at once, `invokeLenient` and
// `listenNative` give null.

import { invoke } from '$lib/shell/core';
import { listen, type CoreEventName, type CoreEvents } from '$lib/shell/event';
import type { ShellEventHandler, UnlistenFn } from '$lib/shell/core';
import { errorMessage } from '$lib/utils/error-text';

export type { CoreEventName, CoreEvents } from '$lib/shell/event';
export type InvokeArgs = Record<string, unknown>;

const LOG = '[nativeBridge]';

/** The shell functions the bridge has resolved, kept on the window for the page's life. */
export interface BridgeRecord {
  invoke?: unknown;
  listen?: unknown;
  getCurrentWindow?: unknown;
}

/**
 * Keeps a resolved shell function on `window.__QUORVEL_BRIDGE__` (created when missing) the first
 * time it is used. Nothing in the page reads the record back; it shows what the page talks to.
 */
export function recordBridgeFunction(name: keyof BridgeRecord, fn: unknown): void {
  const record = (window.__QUORVEL_BRIDGE__ ??= {});
  record[name] ??= fn;
}

/** True when the page runs inside the desktop shell; asked afresh at every call. */
export function isNativeShell(): boolean {
  return typeof window !== 'undefined' && window.__QUORVEL_SHELL__ != null;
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

/**
 * Sends a command to the native side. Outside the shell it rejects at once without sending; in the
 * shell a command's error rejects with the command's error text (a plain string).
 */
export async function invokeStrict<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  if (!isNativeShell()) throw new Error(`The native shell is unavailable for "${cmd}".`);
  recordBridgeFunction('invoke', window.__QUORVEL_SHELL__?.invoke);
  return invoke<T>(cmd, args ?? {});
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

/**
 * Subscribes to one of the shell's events; null outside the shell. The handler gets the shell's
 * event object (its `payload` holds the data); a failed subscription rejects.
 */
export async function listenNative<K extends CoreEventName>(
  event: K,
  handler: ShellEventHandler<CoreEvents[K]>
): Promise<UnlistenFn | null> {
  if (!isNativeShell()) return null;
  recordBridgeFunction('listen', window.__QUORVEL_SHELL__?.listen);
  return listen(event, handler);
}

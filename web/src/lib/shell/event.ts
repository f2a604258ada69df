// Page-side binding of the shell's event module: subscriptions to events that the native core, the
// window or the updater sends to the page. `CoreEvents` is the one list of those events and their
// payloads; every subscription in the page is typed by it.
//
// The injected global's `listen(event, handler)` does the subscription; underneath, the shell
// serves it with these module commands (the page never sends them itself):
//   plugin:event|listen   { event: string }                  -> id: number  (subscription id)
//   plugin:event|unlisten { event: string, eventId: number } -> null
// Each delivery calls the handler with { event, payload }, payload being the event's JSON value.

import { requireShell, type ShellEventHandler, type UnlistenFn } from './core';

export type { ShellEvent, ShellEventHandler, UnlistenFn } from './core';

/** What a reminder event carries; the native side may leave any field out. */
export interface ReminderPayload {
  body?: string;
  taskId?: string;
  title?: string;
}

/** Physical pixels, as the window events and the window module's replies give them. */
export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

/** One step of an update's download, as the updater module reports it. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

/** Every event the shell sends to the page, by name, with its payload. */
export interface CoreEvents {
  /** A task's reminder fired (the system notification is the native side's own). */
  'reminder-triggered': ReminderPayload | null;
  /** The global quick-capture shortcut was pressed. */
  'quick-capture-triggered': unknown;
  /** `quorvel://` links handed to the running app by a second launch. */
  'deep-link://new-url': string[];
  /** The window's physical inner size after a resize. */
  'window://resized': PhysicalSize;
  /** The window's physical outer position after a move. */
  'window://moved': PhysicalPosition;
  /** Download progress of the update whose resource id is `rid`. */
  'updater://download': DownloadEvent & { rid: number };
}

export type CoreEventName = keyof CoreEvents;

/** Subscribes to a shell event; resolves with the function that ends the subscription. */
export function listen<K extends CoreEventName>(event: K, handler: ShellEventHandler<CoreEvents[K]>): Promise<UnlistenFn> {
  try {
    return requireShell().listen(event, handler as ShellEventHandler);
  } catch (error) {
    return Promise.reject(error);
  }
}

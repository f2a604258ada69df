// Page-side binding of the shell's event module: subscriptions to events that the native core
// (`reminder-triggered`, `quick-capture-triggered`, `deep-link://new-url`) or the window
// (`window://resized`, `window://moved`, see window.ts) sends to the page.
//
// The injected global's `listen(event, handler)` does the subscription; underneath, the shell
// serves it with these module commands (the page never sends them itself):
//   plugin:event|listen   { event: string }                  -> id: number  (subscription id)
//   plugin:event|unlisten { event: string, eventId: number } -> null
// Each delivery calls the handler with { event, payload }, payload being the event's JSON value.

import { requireShell, type ShellEventHandler, type UnlistenFn } from './core';

export type { ShellEvent, ShellEventHandler, UnlistenFn } from './core';

/** Subscribes to a shell event; resolves with the function that ends the subscription. */
export function listen<T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<UnlistenFn> {
  try {
    return requireShell().listen(event, handler as ShellEventHandler);
  } catch (error) {
    return Promise.reject(error);
  }
}

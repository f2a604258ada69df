// The page's lasting notices: failures the user must know of that a toast would pass too quickly
// (a store file kept aside as unreadable, notes that could not be saved). Each notice has an id;
// showing an id again replaces its text, and it stays until its owner clears it or the user
// dismisses it. The notices are kept here, not only sent, so one raised while the page is still
// starting (before the board listens) is shown all the same.

export interface Notice {
  id: string;
  message: string;
}

const shown = new Map<string, string>();
const listeners = new Set<(notices: Notice[]) => void>();

function announce(): void {
  const notices = currentNotices();
  for (const listener of listeners) listener(notices);
}

/** The notices shown now, oldest first. */
export function currentNotices(): Notice[] {
  return [...shown].map(([id, message]) => ({ id, message }));
}

/** Shows `message` under `id` until it is cleared or dismissed; the same id replaces its text. */
export function showNotice(id: string, message: string): void {
  if (shown.get(id) === message) return;
  shown.set(id, message);
  announce();
}

/** Removes the notice `id` (its cause is gone, or the user dismissed it). */
export function clearNotice(id: string): void {
  if (shown.delete(id)) announce();
}

/** Calls the handler with the current notices at once and after every change; returns the unsubscribe. */
export function onNotices(handler: (notices: Notice[]) => void): () => void {
  listeners.add(handler);
  handler(currentNotices());
  return () => listeners.delete(handler);
}

// The page-wide toast bus: any part of the page announces a short message; the main page's toast
// area shows it. Messages travel as the page event `quorvel-toast`.

import { emit, on } from '$lib/events/page-events';

export type ToastHandler = (message: string) => void;

export function showToast(message: string): void {
  emit('quorvel-toast', { message });
}

/** Calls the handler with each non-empty toast message; returns the function that unsubscribes. */
export function onToast(handler: ToastHandler): () => void {
  return on('quorvel-toast', (detail) => {
    const message = detail?.message;
    if (typeof message === 'string' && message.length > 0) handler(message);
  });
}

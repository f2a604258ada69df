// The page-wide toast bus: any part of the page announces a short message; the main page's toast
// area shows it. Messages travel as `quorvel-toast` events on the window.

export const TOAST_EVENT = 'quorvel-toast';

export interface ToastDetail {
  message: string;
}

export type ToastHandler = (message: string) => void;

export function showToast(message: string): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent<ToastDetail>(TOAST_EVENT, { detail: { message } }));
}

/** Calls the handler with each non-empty toast message; returns the function that unsubscribes. */
export function onToast(handler: ToastHandler): () => void {
  if (typeof window === 'undefined') return () => {};
  const listener = (event: Event) => {
    const message = (event as CustomEvent<Partial<ToastDetail> | null>).detail?.message;
    if (typeof message === 'string' && message.length > 0) handler(message);
  };
  window.addEventListener(TOAST_EVENT, listener);
  return () => window.removeEventListener(TOAST_EVENT, listener);
}

// Links handed to the running app: the desktop shell passes the `quorvel://` links of a second
// launch on as `deep-link://new-url` events (it offers the page no query for the link it was
// started with, so there is nothing to poll).

import { listenNative } from './native-bridge';

/** The URLs a deep-link event carries, in order; texts that are no URL are left out. */
export function urlsInPayload(payload: unknown): URL[] {
  const texts: string[] = [];
  const take = (value: unknown) => {
    if (typeof value === 'string') texts.push(value);
    else if (value && typeof value === 'object') {
      const record = value as { href?: unknown; url?: unknown };
      if (typeof record.href === 'string') texts.push(record.href);
      else if (typeof record.url === 'string') texts.push(record.url);
      else {
        const text = String(value);
        if (text.includes('://')) texts.push(text);
      }
    }
  };
  let value = payload;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      // A plain URL text.
    }
  }
  if (Array.isArray(value)) value.forEach(take);
  else if (value && typeof value === 'object' && Array.isArray((value as { urls?: unknown }).urls)) (value as { urls: unknown[] }).urls.forEach(take);
  else take(value);
  const urls: URL[] = [];
  for (const text of texts) {
    try {
      urls.push(new URL(text));
    } catch {
      // Not a URL.
    }
  }
  return urls;
}

/** Hears the URLs of every link handed over, in order; null outside the shell. */
export async function listenForDeepLinks(run: (urls: URL[]) => void): Promise<(() => void) | null> {
  return listenNative('deep-link://new-url', ({ payload }) => run(urlsInPayload(payload)));
}

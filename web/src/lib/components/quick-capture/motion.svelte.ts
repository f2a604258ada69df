// Motion settings the capture card and the peek read: durations from the design tokens on the
// root element, the reduced-motion preference (followed while it changes) and data saving.

/** A motion token's value in milliseconds ("0.2s" or "200ms"); 0 when it is unset or unreadable. */
export function parseDuration(value: string): number {
  const found = /^\s*(-?[\d.]+)\s*(ms|s)\s*$/i.exec(value);
  if (!found) return 0;
  const amount = Number(found[1]);
  if (!Number.isFinite(amount) || amount < 0) return 0;
  return found[2].toLowerCase() === 's' ? amount * 1000 : amount;
}

export function motionMs(token: string): number {
  if (typeof document === 'undefined') return 0;
  return parseDuration(getComputedStyle(document.documentElement).getPropertyValue(token));
}

/** Whether the user asked for less motion; `current` follows the media query while it changes. */
export function prefersReducedMotion(): { readonly current: boolean } {
  const query = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;
  let current = $state(query?.matches ?? false);
  $effect(() => {
    if (!query) return;
    const follow = (event: MediaQueryListEvent) => (current = event.matches);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  });
  return {
    get current() {
      return current;
    }
  };
}

export function savesData(): boolean {
  const connection = (typeof navigator === 'undefined' ? undefined : (navigator as Navigator & { connection?: { saveData?: boolean } }).connection);
  return connection?.saveData === true;
}

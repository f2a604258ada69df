// Whether the user prefers reduced motion, followed live; components that animate in script
// (not only in CSS) read it to drop their movement.

class ReducedMotion {
  current = $state(false);
  #started = false;

  /** Starts following the media query on first use in a browser. */
  follow(): void {
    if (this.#started || typeof window === 'undefined' || typeof window.matchMedia !== 'function') return;
    this.#started = true;
    const query = window.matchMedia('(prefers-reduced-motion: reduce)');
    this.current = query.matches;
    query.addEventListener('change', () => (this.current = query.matches));
  }
}

export const reducedMotion = new ReducedMotion();

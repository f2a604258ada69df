// The pad's pause before it writes: the store saves every change at once, so the editor holds the
// working text back until typing has rested for 350 ms. A flush writes whatever is still held at
// once — before a page switch or delete, when the pad goes away, and when the window is hidden or
// the text area loses the focus (the last keystroke is never lost to a closing window).

export const SAVE_PAUSE_MS = 350;

export interface PauseClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: PauseClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>)
};

export class SavePause {
  readonly #write: (pageId: string, text: string) => void;
  readonly #clock: PauseClock;
  #handle: unknown = null;
  #pending: { pageId: string; text: string } | null = null;

  constructor(write: (pageId: string, text: string) => void, clock: PauseClock = realClock) {
    this.#write = write;
    this.#clock = clock;
  }

  get pending(): boolean {
    return this.#pending !== null;
  }

  /** Holds `text` for `pageId` and (re)starts the pause. */
  schedule(pageId: string, text: string): void {
    this.#stopTimer();
    this.#pending = { pageId, text };
    this.#handle = this.#clock.setTimeout(() => {
      this.#handle = null;
      this.flush();
    }, SAVE_PAUSE_MS);
  }

  /** Drops the held text without writing it (the working text matches the stored one again). */
  cancel(): void {
    this.#stopTimer();
    this.#pending = null;
  }

  /** Writes the held text now, if any. */
  flush(): void {
    const pending = this.take();
    if (pending) this.#write(pending.pageId, pending.text);
  }

  /** Hands the held text to the caller instead of writing it (it may belong elsewhere by now). */
  take(): { pageId: string; text: string } | null {
    this.#stopTimer();
    const pending = this.#pending;
    this.#pending = null;
    return pending;
  }

  #stopTimer(): void {
    if (this.#handle !== null) this.#clock.clearTimeout(this.#handle);
    this.#handle = null;
  }
}

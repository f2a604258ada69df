// The main page's single toast: a new message replaces the shown one at once and stays its full
// time. Each toast gets a fresh id so the page draws it as a new element (and replays its entry).

export const TOAST_VISIBLE_MS = 1800;
export const TOAST_LEAVE_AT_MS = 1560; // the leaving animation runs for the last 240 ms

export interface Toast {
  id: number;
  message: string;
  leaving: boolean;
}

export class ToastQueue {
  current = $state<Toast | null>(null);
  #counter = 0;
  #timers: ReturnType<typeof setTimeout>[] = [];

  show(message: string): void {
    this.#clearTimers();
    this.#counter += 1;
    const id = this.#counter;
    this.current = { id, message, leaving: false };
    this.#timers.push(
      setTimeout(() => {
        if (this.current?.id === id) this.current = { ...this.current, leaving: true };
      }, TOAST_LEAVE_AT_MS),
      setTimeout(() => {
        if (this.current?.id === id) this.current = null;
      }, TOAST_VISIBLE_MS)
    );
  }

  dispose(): void {
    this.#clearTimers();
    this.current = null;
  }

  #clearTimers(): void {
    for (const timer of this.#timers.splice(0)) clearTimeout(timer);
  }
}

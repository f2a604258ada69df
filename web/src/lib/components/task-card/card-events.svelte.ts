// The window and element events a task card follows besides its own clicks: ink hovering and
// landing on it (pointer drags), native ink drops, and the highlight after a scribble promotion.

import { on, type InkApplyDetail, type InkHoverDetail } from '$lib/events/page-events';

export const PROMOTED_MS = 900;
export const ARRIVAL_MS = 1200;

export interface CardEventHandlers {
  onHover(detail: InkHoverDetail): void;
  onApply(detail: InkApplyDetail): void;
  onPromoted(method: string): void;
}

/** Listens on the card's element and the window; gives the function that stops listening. */
export function followCardEvents(element: HTMLElement, taskId: () => string, handlers: CardEventHandlers): () => void {
  const stops = [
    on('quorvel-hover-ink', (detail) => handlers.onHover(detail), element),
    on(
      'quorvel-apply-ink',
      (detail, event) => {
        if (!detail?.inkId) return;
        event.stopPropagation();
        handlers.onApply(detail);
      },
      element
    ),
    on('quorvel-task-promoted', (detail) => {
      if (detail?.taskId === taskId()) handlers.onPromoted(detail.method ?? '');
    })
  ];
  return () => {
    for (const stop of stops) stop();
  };
}

/** A restartable flag that turns itself off after a while. */
export class Blink {
  on = $state(false);
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly duration: number) {}

  start(): void {
    this.stop();
    // Off for one frame first, so a repeat restarts the animation.
    requestAnimationFrame(() => {
      this.on = true;
      this.#timer = setTimeout(() => (this.on = false), this.duration);
    });
  }

  stop(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.on = false;
  }
}

/** Elements inside a card whose double click is their own, not a request to edit the title. */
export const NO_INLINE_EDIT = 'button, a, input, textarea, select, [data-prevent-inline-edit]';

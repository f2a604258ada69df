// The window and element events a task card follows besides its own clicks: ink hovering and
// landing on it (pointer drags), native ink drops, and the highlight after a scribble promotion.

import { INK_APPLY_EVENT, INK_HOVER_EVENT, type InkApplyDetail, type InkHoverDetail } from '$lib/inks/ink-drag';

export const TASK_PROMOTED_EVENT = 'quorvel-task-promoted';
export const PROMOTED_MS = 900;
export const ARRIVAL_MS = 1200;

export interface CardEventHandlers {
  onHover(detail: InkHoverDetail): void;
  onApply(detail: InkApplyDetail): void;
  onPromoted(method: string): void;
}

/** Listens on the card's element and the window; gives the function that stops listening. */
export function followCardEvents(element: HTMLElement, taskId: () => string, handlers: CardEventHandlers): () => void {
  const hover = (event: Event) => handlers.onHover((event as CustomEvent<InkHoverDetail>).detail);
  const apply = (event: Event) => {
    const detail = (event as CustomEvent<InkApplyDetail>).detail;
    if (!detail?.inkId) return;
    event.stopPropagation();
    handlers.onApply(detail);
  };
  const promoted = (event: Event) => {
    const detail = (event as CustomEvent<{ taskId?: string; method?: string }>).detail;
    if (detail?.taskId === taskId()) handlers.onPromoted(detail.method ?? '');
  };
  element.addEventListener(INK_HOVER_EVENT, hover);
  element.addEventListener(INK_APPLY_EVENT, apply);
  window.addEventListener(TASK_PROMOTED_EVENT, promoted);
  return () => {
    element.removeEventListener(INK_HOVER_EVENT, hover);
    element.removeEventListener(INK_APPLY_EVENT, apply);
    window.removeEventListener(TASK_PROMOTED_EVENT, promoted);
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

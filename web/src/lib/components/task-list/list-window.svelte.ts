// The task list's window onto its sections: follows the scroller it sits in, measures the cards it
// draws (estimating those it has not drawn yet) and keeps, per section, the span of cards to draw.
// A card whose height changes above the visible part moves the scroll position by the same amount,
// so what the user looks at stays put while heights settle.

import { tick } from 'svelte';
import { cardStarts, visibleSpan, type Span } from './list-window';

/** Drawn beyond each edge of the scroller, px: enough for a quick flick and for Tab to land on a drawn card. */
export const OVERSCAN_PX = 480;
/** A focused card further than this many cards from the visible ones is let go rather than drawing everything between. */
const FOCUS_KEEP_LIMIT = 60;
const REVEAL_ATTEMPTS = 10;
const MISSING_ATTEMPTS = 3; // frames pairs to wait for a task not yet in any column
const FIRST_ESTIMATE_PX = 64;
/**
 * A section's estimate is the mean of its first few measured cards and then stays fixed: were it
 * to follow every measurement, all the cards not yet drawn would move each time and the view would jump.
 */
const ESTIMATE_SAMPLES = 12;

interface Estimate {
  total: number;
  count: number;
}

/** Cards drawn wherever they are: the one being dragged and the one holding the focus. */
export interface KeptCards {
  dragged: string | null;
  focused: string | null;
}

interface Column {
  element: HTMLElement;
  /** Where its cards start; null until needed after a change (worked out in the next frame, not the one drawing it). */
  starts: Float64Array | null;
  ids: readonly string[];
}

/** Most cards drawn in all the sections the window has not measured yet (their first frame). */
const FIRST_FRAME_CARDS = 24;
const sameSpan = (a: Span, b: Span) => a.start === b.start && a.end === b.end && a.before === b.before && a.after === b.after;

function scrollParent(element: HTMLElement): HTMLElement {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return document.scrollingElement as HTMLElement;
}

export class ListWindow {
  spans = $state<Record<string, Span>>({});
  #heights = new Map<string, number>();
  #estimates = new Map<string, Estimate>(); // per section: its cards are alike (completed ones lack a date line)
  gap = $state(0); // px between cards in a column
  #scroller: HTMLElement | null = null;
  #list: HTMLElement | null = null;
  #columns = new Map<string, Column>();
  #keepIds: () => KeptCards = () => ({ dragged: null, focused: null });
  #frame = 0;
  #viewHeight = 0; // the scroller's visible height when last measured (0: not yet)
  #observer: ResizeObserver | null = null;
  #measured = new WeakMap<Element, string>();

  /**
   * Watches the drawn cards and the card columns. Made on first use: the first cards are drawn
   * before the list is attached, and they must be measured too.
   */
  #observe(): ResizeObserver {
    this.#observer ??= new ResizeObserver((entries) => this.#onResize(entries));
    return this.#observer;
  }

  #estimate(key: string): number {
    const estimate = this.#estimates.get(key);
    return estimate ? estimate.total / estimate.count : FIRST_ESTIMATE_PX;
  }

  /** A card's height: measured when it has been drawn, else its section's estimate. */
  heightOf(key: string, id: string): number {
    return this.#heights.get(id) ?? this.#estimate(key);
  }

  /**
   * The span to draw in each section. Sections the window has not placed yet (in the first frame
   * after they appear) draw their first cards out of one allowance shared in section order, so a
   * long list's first frame draws about a screenful of cards rather than a screenful per section.
   */
  spansOf(sections: readonly { key: string; count: number }[]): Record<string, Span> {
    // As many cards as the scroller (else the window) shows at the first estimate: the cards
    // beyond its edge come a frame later, when the window has placed the sections.
    const height = this.#viewHeight || (typeof window === 'undefined' ? 0 : window.innerHeight);
    let allowance = height > 0 ? Math.min(FIRST_FRAME_CARDS, Math.ceil(height / FIRST_ESTIMATE_PX)) : FIRST_FRAME_CARDS;
    const spans: Record<string, Span> = {};
    for (const { key, count } of sections) {
      const placed = this.spans[key];
      if (placed) {
        spans[key] = placed;
        continue;
      }
      const end = Math.min(count, allowance);
      allowance -= end;
      spans[key] = { start: 0, end, before: 0, after: 0 };
    }
    return spans;
  }

  /** Starts following the scroller around `list`; `keepIds` names cards that must stay drawn. Gives the clean-up. */
  attach(list: HTMLElement, keepIds: () => KeptCards): () => void {
    this.#list = list;
    this.#scroller = scrollParent(list);
    this.#keepIds = keepIds;
    // Heard in the capture phase, as scroll events do not bubble: whichever box scrolls the list
    // is followed, even one whose styles were not applied yet when the list was attached.
    const onScroll = (event: Event) => {
      const target = event.target;
      if (target instanceof HTMLElement && target !== this.#scroller && target.contains(list)) this.#scroller = target;
      if (target === document || target === this.#scroller) this.schedule();
    };
    const onResize = () => this.schedule();
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    window.addEventListener('resize', onResize);
    this.#observe();
    this.schedule();
    return () => {
      document.removeEventListener('scroll', onScroll, { capture: true });
      window.removeEventListener('resize', onResize);
      this.#observer?.disconnect();
      this.#observer = null;
      cancelAnimationFrame(this.#frame);
      this.#scroller = null;
      this.#list = null;
    };
  }

  /**
   * The box that scrolls the list. Taken when the list is attached, but looked for again while it
   * is the document: on a slow start the list can be attached before the page's styles apply, when
   * no box around it scrolls yet.
   */
  #currentScroller(): HTMLElement | null {
    if (this.#list && this.#scroller === document.scrollingElement) this.#scroller = scrollParent(this.#list);
    return this.#scroller;
  }

  /** Registers a section's card column with its ids in order (called whenever they change). */
  layout(key: string, element: HTMLElement, ids: readonly string[]): void {
    // The gap between cards is read in the next frame (see `update`): reading a style here would
    // make the browser work out the styles of everything just drawn once per section.
    const known = this.#columns.get(key)?.element;
    if (known !== element) {
      if (known) this.#observer?.unobserve(known);
      this.#observe().observe(element);
    }
    this.#columns.set(key, { element, ids, starts: null });
    // A new section is first shown with its first-frame cards; it is placed in the frame after,
    // so the frame that draws a whole new list does not also draw the cards beyond the edge.
    if (known === undefined) requestAnimationFrame(() => this.schedule());
    else this.schedule();
  }

  /** Lets go of a section's column (unless the section already has a newer one). */
  forget(key: string, element: HTMLElement): void {
    if (this.#columns.get(key)?.element !== element) return;
    this.#observer?.unobserve(element);
    this.#columns.delete(key);
  }

  /** A Svelte action: measures a drawn card (its list item) as long as it is drawn. */
  measure = (node: HTMLElement, id: string) => {
    this.#measured.set(node, id);
    this.#observe().observe(node);
    return {
      update: (next: string) => this.#measured.set(node, next),
      destroy: () => this.#observer?.unobserve(node)
    };
  };

  schedule(): void {
    if (this.#frame) return;
    this.#frame = requestAnimationFrame(() => {
      this.#frame = 0;
      this.update();
    });
  }

  /** Recomputes every section's span from where its column lies in the scroller now. */
  update(): void {
    const scroller = this.#currentScroller();
    if (!scroller) return;
    this.#readGap();
    const view = scroller === document.scrollingElement ? { top: 0, bottom: window.innerHeight } : scroller.getBoundingClientRect();
    this.#viewHeight = view.bottom - view.top;
    const keep = this.#keepIds();
    const next: Record<string, Span> = {};
    for (const [key, column] of this.#columns) {
      if (!column.element.isConnected) continue;
      const top = column.element.getBoundingClientRect().top;
      const from = view.top - top - OVERSCAN_PX;
      const to = view.bottom - top + OVERSCAN_PX;
      const starts = this.#startsOf(key, column);
      const visible = visibleSpan(starts, this.gap, from, to);
      const kept = this.#kept(column.ids, visible, keep);
      next[key] = kept === null ? visible : visibleSpan(starts, this.gap, from, to, kept);
    }
    const changed =
      Object.keys(next).length !== Object.keys(this.spans).length ||
      Object.entries(next).some(([key, span]) => !this.spans[key] || !sameSpan(this.spans[key], span));
    if (changed) this.spans = next;
  }

  /**
   * The card of this column that must stay drawn: the dragged one always (its element receives the
   * drag's end), a focused one only while it is near the visible cards.
   */
  #kept(ids: readonly string[], visible: Span, keep: KeptCards): number | null {
    const dragged = keep.dragged === null ? -1 : ids.indexOf(keep.dragged);
    if (dragged >= 0) return dragged;
    const focused = keep.focused === null ? -1 : ids.indexOf(keep.focused);
    if (focused < 0 || visible.start === visible.end) return null;
    const distance = focused < visible.start ? visible.start - focused : focused - visible.end + 1;
    return distance <= FOCUS_KEEP_LIMIT ? focused : null;
  }

  #onResize(entries: ResizeObserverEntry[]): void {
    const scroller = this.#currentScroller();
    const viewTop = scroller && scroller !== document.scrollingElement ? scroller.getBoundingClientRect().top : 0;
    let shift = 0;
    const changed = new Set<string>();
    for (const entry of entries) {
      const id = this.#measured.get(entry.target);
      // A column that grew or shrank moves every section below it, and no scroll event tells: a
      // section computed as out of view may now lie under it. The spans are computed again.
      if (id === undefined) this.schedule();
      if (id === undefined || !entry.target.isConnected) continue;
      const height = entry.borderBoxSize?.[0]?.blockSize ?? (entry.target as HTMLElement).offsetHeight;
      const old = this.#heights.get(id);
      if (old === height) continue;
      const key = entry.target.closest<HTMLElement>('[data-section]')?.dataset.section ?? '';
      const before = old ?? this.#estimate(key);
      if (old === undefined) this.#sample(key, height);
      this.#heights.set(id, height);
      changed.add(key);
      if (entry.target.getBoundingClientRect().bottom <= viewTop) shift += height - before;
    }
    if (changed.size === 0) return;
    if (scroller && shift !== 0) scroller.scrollTop += shift;
    this.#restack(changed);
  }

  /**
   * Has where the cards start worked out again in the sections whose heights changed (in every
   * section when the gap between cards changed too, as it does with the density), then the drawn
   * spans. Only those sections: a scroll through a long list measures a few new cards each frame.
   */
  #restack(keys: ReadonlySet<string>): void {
    this.#readGap();
    for (const key of keys) {
      const column = this.#columns.get(key);
      if (column) column.starts = null;
    }
    this.schedule();
  }

  /** Where the cards of a section's column start, worked out again if they changed (the section's estimate once, not per card). */
  #startsOf(key: string, column: Column): Float64Array {
    if (column.starts === null) {
      const estimate = this.#estimate(key);
      column.starts = cardStarts(column.ids, (id) => this.#heights.get(id) ?? estimate, this.gap);
    }
    return column.starts;
  }

  /** Reads the gap between cards from the columns; when it changed, every section is stacked again. */
  #readGap(): void {
    const first = [...this.#columns.values()].find((column) => column.element.isConnected);
    if (!first) return;
    const gap = parseFloat(getComputedStyle(first.element).rowGap) || 0;
    if (gap === this.gap) return;
    this.gap = gap;
    for (const column of this.#columns.values()) column.starts = null;
  }

  #sample(key: string, height: number): void {
    const estimate = this.#estimates.get(key) ?? { total: 0, count: 0 };
    if (estimate.count >= ESTIMATE_SAMPLES) return;
    this.#estimates.set(key, { total: estimate.total + height, count: estimate.count + 1 });
  }

  /**
   * Scrolls so that the card of `id` is drawn and gives its element (null when no section holds
   * it). The caller then brings it to the centre and focuses it, as for any card on screen.
   */
  async reveal(id: string): Promise<HTMLElement | null> {
    const selector = `[data-task-id="${CSS.escape(id)}"]`;
    let last: number | null = null;
    // Cards estimated on the way are measured once drawn, which moves the target: aim again until
    // it is drawn and stays where it is. A card already drawn is left to the caller's smooth scroll.
    for (let attempt = 0; attempt < REVEAL_ATTEMPTS; attempt++) {
      const scroller = this.#currentScroller();
      const found = [...this.#columns].find(([, column]) => column.ids.includes(id));
      // Just after a load or a change the task may not be in a section's column yet: give the
      // list a few frames to take it before saying no card shows it.
      if (!scroller || !found) {
        if (attempt >= MISSING_ATTEMPTS) return null;
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        continue;
      }
      const [key, column] = found;
      const drawn = column.element.querySelector<HTMLElement>(selector);
      if (drawn) {
        const top = drawn.getBoundingClientRect().top;
        if (attempt === 0 || top === last) return drawn;
        last = top;
        drawn.scrollIntoView({ block: 'center' });
      } else {
        const viewTop = scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
        const offset = column.element.getBoundingClientRect().top - viewTop + this.#startsOf(key, column)[column.ids.indexOf(id)];
        scroller.scrollTop += offset - (scroller.clientHeight - this.heightOf(key, id)) / 2;
      }
      this.update();
      await tick();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    }
    const found = [...this.#columns.values()].find((column) => column.ids.includes(id));
    return found?.element.querySelector<HTMLElement>(selector) ?? null;
  }

}

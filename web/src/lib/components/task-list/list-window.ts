// Which cards of a section are drawn: only those within the visible part of the scroller plus a
// small margin, with the space of the others kept as padding so the scroll height stays true.
// Pure functions over card heights; the list measures the cards it draws and estimates the rest.

/**
 * Where each card starts, measured from the top of its section's card column: `starts[i]` is the
 * top of card i, `starts[n]` the end of the last card plus one gap. Cards are `gap` pixels apart.
 */
export function cardStarts(ids: readonly string[], heightOf: (id: string) => number, gap: number): Float64Array {
  const starts = new Float64Array(ids.length + 1);
  for (let i = 0; i < ids.length; i++) starts[i + 1] = starts[i] + heightOf(ids[i]) + gap;
  return starts;
}

export interface Span {
  start: number; // first card drawn
  end: number; // one past the last card drawn
  before: number; // padding above the first drawn card, px
  after: number; // padding below the last drawn card, px
}

/** The first index whose value is greater than `value` (starts are ascending). */
function firstAbove(starts: Float64Array, value: number, from: number, to: number): number {
  let low = from;
  let high = to;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (starts[mid] > value) high = mid;
    else low = mid + 1;
  }
  return low;
}

/**
 * The cards that overlap [top, bottom) (px from the top of the card column, the overscan already
 * added), widened to take in `keep` (a card that must stay drawn: the one being dragged or holding
 * the focus) when it is given. With nothing to draw, all the height goes above.
 */
export function visibleSpan(starts: Float64Array, gap: number, top: number, bottom: number, keep: number | null = null): Span {
  const count = starts.length - 1;
  const total = starts[count];
  // A card i is visible when its bottom (starts[i + 1] - gap) lies below `top` and its top above `bottom`.
  let start = Math.max(0, firstAbove(starts, top + gap, 1, count + 1) - 1);
  let end = Math.min(count, firstAbove(starts, bottom - 1e-6, 0, count + 1));
  if (bottom <= top || start >= end) {
    start = end = 0;
  }
  if (keep !== null && keep >= 0 && keep < count) {
    if (start === end) {
      start = keep;
      end = keep + 1;
    } else {
      start = Math.min(start, keep);
      end = Math.max(end, keep + 1);
    }
  }
  if (start === end) return { start: 0, end: 0, before: Math.max(0, total - gap), after: 0 };
  return { start, end, before: starts[start], after: total - starts[end] };
}

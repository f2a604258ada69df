import { describe, expect, it } from 'vitest';
import { cardStarts, visibleSpan } from './list-window';

// Ten cards of 50 px, 10 px apart: card i spans [60 i, 60 i + 50).
const ids = Array.from({ length: 10 }, (_, index) => `t${index}`);
const starts = cardStarts(ids, () => 50, 10);
const columnHeight = 590; // ten cards and the nine gaps between them

describe('visibleSpan', () => {
  // [case, top, bottom, kept card, expected span]
  it.each<[string, number, number, number | null, [number, number]]>([
    ['the top of the column', 0, 100, null, [0, 2]],
    ['a view starting inside a gap skips the card above it', 55, 130, null, [1, 3]],
    ['a view ending exactly where a card starts leaves that card out', 60, 120, null, [1, 2]],
    ['the end of the column', 500, 2000, null, [8, 10]],
    ['a view above the column draws nothing', -500, -10, null, [0, 0]],
    ['a view below the column draws nothing', 700, 900, null, [0, 0]],
    ['a kept card above the view joins the span', 300, 400, 2, [2, 7]],
    ['a kept card below the view joins the span', 0, 100, 4, [0, 5]],
    ['a kept card alone when nothing else is visible', 700, 900, 6, [6, 7]]
  ])('%s', (_case, top, bottom, keep, [start, end]) => {
    const span = visibleSpan(starts, 10, top, bottom, keep);
    expect([span.start, span.end]).toEqual([start, end]);
  });

  it.each<[string, number, number, number | null]>([
    ['some cards drawn', 130, 250, null],
    ['the first card drawn', 0, 10, null],
    ['the last card drawn', 580, 590, null],
    ['a kept card only', 900, 950, 3]
  ])('keeps the column as tall as all its cards with %s', (_case, top, bottom, keep) => {
    const span = visibleSpan(starts, 10, top, bottom, keep);
    // The padding above, the drawn cards with the gaps between them, and the space standing in for
    // the cards below (drawn after one more gap) add up to the column with every card drawn.
    const drawn = (span.end - span.start) * 50 + Math.max(0, span.end - span.start - 1) * 10;
    expect(span.before + drawn + span.after).toBe(columnHeight);
  });

  it('stands the whole column in for the cards when none is drawn', () => {
    expect(visibleSpan(starts, 10, 1000, 1200)).toEqual({ start: 0, end: 0, before: 590, after: 0 });
  });

  it('uses each card its own height', () => {
    const mixed = cardStarts(['a', 'b', 'c'], (id) => ({ a: 30, b: 200, c: 40 })[id]!, 8);
    expect([...mixed]).toEqual([0, 38, 246, 294]);
    expect(visibleSpan(mixed, 8, 100, 150)).toMatchObject({ start: 1, end: 2, before: 38, after: 48 });
  });
});

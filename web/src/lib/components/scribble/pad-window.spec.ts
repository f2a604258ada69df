import { describe, expect, it } from 'vitest';
import { parseBlocksFull } from '$lib/markdown/incremental';
import { lineOfOffset, lineOffset, readSelection, shownSelection, snapWindow, type AreaSelection } from './pad-window';

const LINES = ['intro', '| a | b |', '|---|---|', '| 1 | 2 |', 'after', 'more', '```', 'code', '```'];
const blocks = parseBlocksFull(LINES.join('\n'), { preserveBlankLines: true }).blocks;

describe('snapWindow', () => {
  it.each([
    [{ first: 2, end: 5 }, { first: 1, end: 5 }],
    [{ first: 0, end: 2 }, { first: 0, end: 4 }],
    [{ first: 2, end: 3 }, { first: 1, end: 4 }],
    // A code block may be cut between its lines.
    [{ first: 7, end: 8 }, { first: 7, end: 8 }],
    [{ first: 4, end: 40 }, { first: 4, end: 9 }]
  ])('widens %j to %j so no table is cut', (wanted, snapped) => {
    expect(snapWindow(blocks, wanted, LINES.length)).toEqual(snapped);
  });
});

describe('line offsets', () => {
  const lines = ['ab', '', 'cde'];
  it.each([
    [0, 0],
    [1, 3],
    [2, 4]
  ])('line %i starts at %i, counted from the top or back from a later line', (line, offset) => {
    expect(lineOffset(lines, line)).toBe(offset);
    expect(lineOffset(lines, line, { line: 2, offset: 4 })).toBe(offset);
  });
  it.each([
    [0, 0, 0],
    [2, 0, 0],
    [3, 1, 3],
    [4, 2, 4],
    [7, 2, 4],
    [99, 2, 4]
  ])('offset %i lies on line %i, which starts at %i', (offset, line, start) => {
    expect(lineOfOffset(lines, offset)).toEqual({ line, start });
  });
});

describe('a selection reaching past the window', () => {
  // A page selection from 5 to 500 over a window holding page offsets 100 to 200.
  const whole = { anchor: 5, focus: 500 };
  const { area: shown, whole: inside } = shownSelection(whole, 100, 100);

  it('shows the part inside the window', () => {
    expect([shown, inside]).toEqual([{ start: 0, end: 100, direction: 'forward' }, false]);
  });

  it.each<[string, AreaSelection, { anchor: number; focus: number }]>([
    ['stays while the text area still shows it', { start: 0, end: 100, direction: 'forward' }, whole],
    ['keeps its anchor when Shift moves the focus end', { start: 0, end: 60, direction: 'forward' }, { anchor: 5, focus: 160 }],
    ['is a caret after a click', { start: 0, end: 0, direction: 'none' }, { anchor: 100, focus: 100 }],
    ['is new when its anchor moved', { start: 10, end: 60, direction: 'forward' }, { anchor: 110, focus: 160 }]
  ])('%s', (_name, area, expected) => {
    expect(readSelection(area, 100, whole, shown)).toEqual(expected);
  });

  it('reads a backward selection by its ends', () => {
    const backward = { anchor: 500, focus: 5 };
    const cut = shownSelection(backward, 100, 100).area;
    expect(cut.direction).toBe('backward');
    expect(readSelection({ start: 40, end: 100, direction: 'backward' }, 100, backward, cut)).toEqual({ anchor: 500, focus: 140 });
  });
});

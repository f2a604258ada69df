// The part of a page the pad's text area holds (its window: whole lines near the view) and the
// selection over the whole page. A selection may reach past the window (select all, a long drag, an
// undo): the text area then shows the part inside the window, and a change the user makes to that
// shown part is read back onto the whole selection — the end the user moved follows, the other end
// stays where it was on the page.

import type { ScannedBlock } from '$lib/markdown/blocks';
import { blockAtLine } from '$lib/markdown/incremental';

/** Page lines `first` up to (not including) `end`. */
export interface LineSpan {
  first: number;
  end: number;
}

/** A selection over the page: `anchor` stays, `focus` moves with Shift and a drag. */
export interface PageSelection {
  anchor: number;
  focus: number;
}

export type Direction = 'forward' | 'backward' | 'none';

/** A selection in the text area: offsets in its text. */
export interface AreaSelection {
  start: number;
  end: number;
  direction: Direction;
}

export function selectionRange(selection: PageSelection): { start: number; end: number } {
  return { start: Math.min(selection.anchor, selection.focus), end: Math.max(selection.anchor, selection.focus) };
}

/**
 * The window that holds `wanted`, widened so its ends are lines where the drawn layer can be cut:
 * a table is drawn as one grid, so a window never starts or ends inside one.
 */
export function snapWindow(blocks: readonly ScannedBlock[], wanted: LineSpan, lineCount: number): LineSpan {
  let first = Math.max(0, Math.min(wanted.first, lineCount - 1));
  let end = Math.max(first + 1, Math.min(wanted.end, lineCount));
  const top = blocks[blockAtLine(blocks, first)];
  if (top && top.block.type === 'table' && top.first < first) first = top.first;
  const bottom = blocks[blockAtLine(blocks, end - 1)];
  if (bottom && bottom.block.type === 'table' && bottom.last >= end) end = bottom.last + 1;
  return { first, end };
}

/** Whether the window's ends are still lines where the layer can be cut (an edit may join a table across one). */
export function windowCuts(blocks: readonly ScannedBlock[], window: LineSpan, lineCount: number): boolean {
  const snapped = snapWindow(blocks, window, lineCount);
  return snapped.first === window.first && snapped.end === window.end;
}

/** The offset of a line's start in a text made of `lines` joined by line feeds (counted from `known`). */
export function lineOffset(lines: readonly string[], line: number, known?: { line: number; offset: number }): number {
  let at = known?.line ?? 0;
  let offset = known?.offset ?? 0;
  for (; at > line; at -= 1) offset -= lines[at - 1].length + 1;
  for (; at < line; at += 1) offset += lines[at].length + 1;
  return offset;
}

/** The line holding `offset` in a text made of `lines`, with the offset of that line's start. */
export function lineOfOffset(lines: readonly string[], offset: number): { line: number; start: number } {
  let start = 0;
  for (let line = 0; line < lines.length - 1; line += 1) {
    const next = start + lines[line].length + 1;
    if (offset < next) return { line, start };
    start = next;
  }
  return { line: Math.max(0, lines.length - 1), start };
}

/**
 * What the text area shows of a page selection: the part inside the window (`start` and `length`
 * in page offsets), and whether that is all of it.
 */
export function shownSelection(selection: PageSelection, start: number, length: number): { area: AreaSelection; whole: boolean } {
  const clamp = (offset: number) => Math.max(0, Math.min(length, offset - start));
  const { start: from, end: to } = selectionRange(selection);
  const backward = selection.focus < selection.anchor;
  const area: AreaSelection = { start: clamp(from), end: clamp(to), direction: backward ? 'backward' : from === to ? 'none' : 'forward' };
  return { area, whole: from >= start && to <= start + length };
}

/**
 * The page selection after the text area's selection became `area`. `shown` is what the area
 * showed of `previous` when that was cut at the window's edge (null when it was whole): while the
 * area still shows it, the page selection stays; when only the focus end moved, the anchor stays on
 * the page; anything else is a new selection inside the window.
 */
export function readSelection(area: AreaSelection, start: number, previous: PageSelection, shown: AreaSelection | null): PageSelection {
  const anchorOf = (selection: AreaSelection) => (selection.direction === 'backward' ? selection.end : selection.start);
  const focusOf = (selection: AreaSelection) => (selection.direction === 'backward' ? selection.start : selection.end);
  if (shown) {
    if (area.start === shown.start && area.end === shown.end) return previous;
    // A caret is a new selection (a click); so is a selection whose anchor moved.
    if (area.start !== area.end && anchorOf(area) === anchorOf(shown)) return { anchor: previous.anchor, focus: start + focusOf(area) };
  }
  return { anchor: start + anchorOf(area), focus: start + focusOf(area) };
}

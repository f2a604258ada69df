// Cells of a table drawn raw (its source as typed, the table's cells laid unseen over it): a cell is
// where its source text is drawn, not where the unseen cell lies, so hit-testing, the cell editor
// and the selection follow the text the user sees.

import type { LocatedTable } from '$lib/markdown/tables';
import { cellRange, type Rect } from './table-text';

const HIGHLIGHT = 'scribble-raw-cells';
const MIN_WIDTH_PX = 8;

export function isRaw(wrap: HTMLElement): boolean {
  return wrap.getAttribute('data-render-mode') === 'raw';
}

// The text node and offset of a character offset in `root`'s text (its texts in document order; the
// hidden marks of the raw copy are texts too, so its text is the table's source).
function textPoint(root: Node, offset: number): { node: Text; offset: number } | null {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (offset <= node.length) return { node, offset };
    offset -= node.length;
  }
  return null;
}

// The range of a cell's source text inside the raw copy of its table, or null when they differ.
function sourceRange(wrap: HTMLElement, table: LocatedTable, cell: HTMLElement): Range | null {
  const raw = wrap.querySelector(':scope > .md-preview__table-raw');
  const section = cell.dataset.section === 'head' ? 'head' : 'body';
  const found = cellRange(table, section, Number(cell.dataset.rowIndex ?? 0), Number(cell.dataset.colIndex));
  if (!raw || !found) return null;
  const start = found.start - table.range.start;
  const end = found.end - table.range.start;
  if (start < 0 || start > end) return null;
  const from = textPoint(raw, start);
  const to = textPoint(raw, end);
  if (!from || !to) return null;
  const range = document.createRange();
  range.setStart(from.node, from.offset);
  range.setEnd(to.node, to.offset);
  return range;
}

/**
 * A raw table's cell box: across, from its text's first drawn line (at least 8 px wide, so an empty
 * cell can be hit); down, its row's band. Null when the text cannot be found.
 */
export function rawCellRect(wrap: HTMLElement, table: LocatedTable, cell: HTMLElement): Rect | null {
  const range = sourceRange(wrap, table, cell);
  if (!range) return null;
  const first = range.getClientRects()[0] ?? range.getBoundingClientRect();
  const row = cell.getBoundingClientRect();
  return { left: first.left, top: row.top, right: Math.max(first.right, first.left + MIN_WIDTH_PX), bottom: row.bottom };
}

/** Marks the source text of the selected cells of raw tables, or clears the mark. */
export function paintRawSelection(preview: HTMLElement | null | undefined, tables: () => LocatedTable[]): void {
  if (typeof CSS === 'undefined' || !('highlights' in CSS) || typeof Highlight === 'undefined') return;
  const ranges: Range[] = [];
  let located: LocatedTable[] | null = null;
  for (const wrap of preview?.querySelectorAll<HTMLElement>('[data-render-mode="raw"][data-table-index]') ?? []) {
    const selected = wrap.querySelectorAll<HTMLElement>('[data-selected="true"]');
    if (selected.length === 0) continue;
    located ??= tables();
    const table = located[Number(wrap.dataset.tableIndex)];
    if (!table) continue;
    for (const cell of selected) {
      const range = sourceRange(wrap, table, cell);
      if (range) ranges.push(range);
    }
  }
  if (ranges.length > 0) CSS.highlights.set(HIGHLIGHT, new Highlight(...ranges));
  else CSS.highlights.delete(HIGHLIGHT);
}

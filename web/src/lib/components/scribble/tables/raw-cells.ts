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

// The range of a cell's source text inside the raw copy of its table, or null when they differ.
function sourceRange(wrap: HTMLElement, table: LocatedTable, cell: HTMLElement): Range | null {
  const text = wrap.querySelector(':scope > .md-preview__table-raw')?.firstChild;
  const section = cell.dataset.section === 'head' ? 'head' : 'body';
  const found = cellRange(table, section, Number(cell.dataset.rowIndex ?? 0), Number(cell.dataset.colIndex));
  if (!text || text.nodeType !== Node.TEXT_NODE || !found) return null;
  const length = (text as Text).length;
  const start = found.start - table.range.start;
  const end = found.end - table.range.start;
  if (start < 0 || end > length || start > end) return null;
  const range = document.createRange();
  range.setStart(text, start);
  range.setEnd(text, end);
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

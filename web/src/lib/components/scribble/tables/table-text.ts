// The text rewrites behind editing a table cell by cell. The page stays plain text: every edit is
// a change of the working text, and the located tables (cell ranges) are found again after it.
// Pure: no DOM. Rows are counted in the body from 0; the header is its own section.

import type { LocatedTable, TextRange } from '$lib/markdown/tables';
import type { TableSelection } from '$lib/markdown/table-selection';

export type Section = 'head' | 'body';

export interface CellAddress {
  tableIndex: number;
  section: Section;
  row: number; // body row from 0; 0 in the header
  col: number;
}

const BLANK_RUN = /[ \u00A0\u2000-\u200A\u202F\u205F\u3000]{2,}/g;

/**
 * What a cell may hold: line breaks become one space, "|" becomes "¦" (it would end a pipe
 * cell), and in a space table tabs and runs of blanks become one space, since either would end
 * the cell there and split it in two.
 */
export function cleanCellValue(value: string, syntax: LocatedTable['syntax']): string {
  let clean = value.replace(/\r\n|\r/g, '\n').replace(/\n+/g, ' ').replace(/\|/g, '\u00A6');
  if (syntax === 'space') clean = clean.replace(/\t/g, ' ').replace(BLANK_RUN, ' ');
  return clean;
}

/** The cleaned value and where a caret at `caret` in the typed value lands in it. */
export function cleanWithCaret(value: string, caret: number, syntax: LocatedTable['syntax']): { value: string; caret: number } {
  const clean = cleanCellValue(value, syntax);
  return { value: clean, caret: Math.min(clean.length, cleanCellValue(value.slice(0, caret), syntax).length) };
}

export function cellRange(table: LocatedTable, section: Section, row: number, col: number): TextRange | undefined {
  return section === 'head' ? table.header[col] : table.rows[row]?.[col];
}

export function replaceRange(text: string, range: TextRange, value: string): string {
  return text.slice(0, range.start) + value + text.slice(range.end);
}

/** The range of the source line holding `offset`, without its line feed. */
export function lineAt(text: string, offset: number): TextRange {
  const start = text.lastIndexOf('\n', offset - 1) + 1;
  const found = text.indexOf('\n', offset);
  return { start, end: found < 0 ? text.length : found };
}

/**
 * A new row after body row `row`; null when there is no such row. A pipe table gets a row of empty
 * cells. A space table cannot hold an empty cell (blanks only separate cells, and a blank line
 * ends the table), so its new row holds "-" in every column, two spaces apart.
 */
export function addRowBelow(text: string, table: LocatedTable, row: number): { next: string; lineStart: number } | null {
  const first = table.rows[row]?.[0];
  if (!first) return null;
  const line = lineAt(text, first.start);
  const indent = /^[ \t]*/.exec(text.slice(line.start, line.end))![0];
  const columns = Math.max(1, table.header.length);
  const added = table.syntax === 'pipe' ? `${indent}|${'  |'.repeat(columns)}` : indent + Array(columns).fill('-').join('  ');
  const lineStart = line.end + 1;
  return { next: `${text.slice(0, line.end)}\n${added}${text.slice(line.end)}`, lineStart };
}

/** The text without body row `row`'s source line (with its line feed, or the one before it at the end). */
export function deleteRow(text: string, table: LocatedTable, row: number): string | null {
  const first = table.rows[row]?.[0];
  if (!first) return null;
  const line = lineAt(text, first.start);
  if (line.end < text.length) return text.slice(0, line.start) + text.slice(line.end + 1);
  return text.slice(0, Math.max(0, line.start - 1)) + text.slice(line.end);
}

/**
 * The text with the selected cells emptied: the header cells of the selected columns for a header
 * selection, else the selected body cells; the last cell first, so earlier ranges stay valid.
 */
export function clearCells(text: string, table: LocatedTable, selection: TableSelection): string {
  const colMin = Math.min(selection.colStart, selection.colEnd);
  const colMax = Math.max(selection.colStart, selection.colEnd);
  const ranges: TextRange[] = [];
  if (selection.section === 'head') {
    for (let col = colMin; col <= colMax; col += 1) if (table.header[col]) ranges.push(table.header[col]);
  } else {
    const rowMin = Math.min(selection.rowStart, selection.rowEnd);
    const rowMax = Math.max(selection.rowStart, selection.rowEnd);
    for (let row = rowMin; row <= rowMax; row += 1)
      for (let col = colMin; col <= colMax; col += 1) {
        const range = table.rows[row]?.[col];
        if (range) ranges.push(range);
      }
  }
  ranges.sort((a, b) => b.start - a.start);
  return ranges.reduce((next, range) => replaceRange(next, range, ''), text);
}

/** Where Tab (forward) or Shift+Tab goes from a cell. */
export function tabTarget(table: LocatedTable, from: CellAddress, forward: boolean): CellAddress {
  const columns = Math.max(1, table.header.length);
  const lastRow = Math.max(0, table.rows.length - 1);
  const at = (row: number, col: number): CellAddress => ({ tableIndex: from.tableIndex, section: 'body', row: Math.min(row, lastRow), col });
  if (forward) {
    if (from.col + 1 < columns) return { ...from, col: from.col + 1 };
    return from.section === 'head' ? at(0, 0) : at(from.row + 1, 0);
  }
  if (from.col > 0) return { ...from, col: from.col - 1 };
  if (from.section === 'head' || from.row === 0) return at(0, columns - 1);
  return at(from.row - 1, columns - 1);
}

/** Where Enter (down) or Shift+Enter goes; null past the last row or above row 0. */
export function enterTarget(table: LocatedTable, from: CellAddress, down: boolean): CellAddress | null {
  if (from.section === 'head') return table.rows.length > 0 ? { ...from, section: 'body', row: 0 } : null;
  const row = from.row + (down ? 1 : -1);
  if (row < 0 || row >= table.rows.length) return null;
  return { ...from, row };
}

/**
 * The selection a drag makes from `start` to the cell reached. A drag crossing between header and
 * body selects body rows from 0 (with the header) to the body row reached, or to the start row.
 */
export function dragSelection(start: CellAddress, reached: CellAddress): TableSelection {
  const base = { tableIndex: start.tableIndex, colStart: start.col, colEnd: reached.col, origin: 'cell' as const };
  if (start.section !== reached.section) {
    const bodyRow = reached.section === 'body' ? reached.row : start.row;
    return { ...base, section: 'body', rowStart: 0, rowEnd: bodyRow, includeHeader: true };
  }
  return { ...base, section: start.section, rowStart: start.row, rowEnd: reached.row, includeHeader: false };
}

export function singleCell(cell: CellAddress): TableSelection {
  return {
    tableIndex: cell.tableIndex,
    section: cell.section,
    rowStart: cell.row,
    rowEnd: cell.row,
    colStart: cell.col,
    colEnd: cell.col,
    origin: 'cell',
    includeHeader: false
  };
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface RenderedCell extends CellAddress {
  rect: Rect;
}

export interface RenderedTable {
  tableIndex: number;
  rect: Rect;
  cells: RenderedCell[];
}

export const NEAREST_CELL_PX = 10;

function distance(rect: Rect, x: number, y: number): number {
  const dx = Math.max(rect.left - x, 0, x - rect.right);
  const dy = Math.max(rect.top - y, 0, y - rect.bottom);
  return Math.hypot(dx, dy);
}

/** The cell under a point: inside a table, the cell holding it, else the nearest within 10 px. */
export function hitTest(tables: readonly RenderedTable[], x: number, y: number): RenderedCell | null {
  for (const table of tables) {
    if (distance(table.rect, x, y) > 0) continue;
    let nearest: RenderedCell | null = null;
    let best = Infinity;
    for (const cell of table.cells) {
      const away = distance(cell.rect, x, y);
      if (away === 0) return cell;
      if (away < best) [nearest, best] = [cell, away];
    }
    if (nearest && best <= NEAREST_CELL_PX) return nearest;
  }
  return null;
}

/**
 * The character boundary nearest to `offset` px: a binary search for the first prefix at least as
 * wide, then the nearer of it and the boundary before it.
 */
export function caretForOffset(text: string, offset: number, width: (prefix: string) => number): number {
  if (offset <= 0) return 0;
  let low = 0;
  let high = text.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (width(text.slice(0, middle)) >= offset) high = middle;
    else low = middle + 1;
  }
  if (low === 0) return 0;
  const after = width(text.slice(0, low));
  const before = width(text.slice(0, low - 1));
  return offset - before <= after - offset ? low - 1 : low;
}

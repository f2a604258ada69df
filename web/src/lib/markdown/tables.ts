// Where the tables of a text are, down to the character range of every cell, for the editor that
// hit-tests and edits cells in place; and the rewrite of a space table into even two-space columns.
// Tables are found by the block scan itself, so a table inside a code fence is never one here
// either, and the n-th located table is the preview's n-th table block.

import { SPACE_SEPARATOR, scanBlocks, type MarkdownBlock, type ScannedBlock } from './blocks';

export interface TextRange {
  start: number;
  end: number;
}

export interface LocatedTable {
  syntax: 'pipe' | 'space';
  range: TextRange;
  header: TextRange[];
  rows: TextRange[][];
}

type TableBlock = Extract<MarkdownBlock, { type: 'table' }>;

const CELL_SPACE = /[ \t\u00A0\u2000-\u200A\u202F\u205F\u3000]/;

interface Line {
  text: string;
  start: number; // offset of the line's first character in the source
}

// Lines with their offsets in the text as given (a "\r\n" counts two characters).
function linesWithOffsets(text: string): Line[] {
  const lines: Line[] = [];
  const breaks = /\r\n|\r|\n/g;
  let start = 0;
  for (let found = breaks.exec(text); found; found = breaks.exec(text)) {
    lines.push({ text: text.slice(start, found.index), start });
    start = found.index + found[0].length;
  }
  lines.push({ text: text.slice(start), start });
  return lines;
}

// A stretch of a line without the cell spaces around it; an empty stretch gives an empty range.
function trimmedRange(line: Line, from: number, to: number): TextRange {
  let start = from;
  let end = to;
  while (start < end && CELL_SPACE.test(line.text[start])) start += 1;
  while (end > start && CELL_SPACE.test(line.text[end - 1])) end -= 1;
  return { start: line.start + start, end: line.start + end };
}

function pipeCellRanges(line: Line): TextRange[] {
  const bars: number[] = [];
  for (let at = line.text.indexOf('|'); at >= 0; at = line.text.indexOf('|', at + 1)) bars.push(at);
  const bounds = [-1, ...bars, line.text.length];
  let stretches = bounds.slice(0, -1).map((bar, index) => [bar + 1, bounds[index + 1]] as const);
  const trimmed = line.text.trim();
  if (trimmed.startsWith('|')) stretches = stretches.slice(1);
  if (trimmed.endsWith('|') && stretches.length > 0) stretches = stretches.slice(0, -1);
  return stretches.map(([from, to]) => trimmedRange(line, from, to));
}

function spaceCellRanges(line: Line): TextRange[] {
  const body = line.text.trimEnd();
  const separators = new RegExp(SPACE_SEPARATOR.source, 'g');
  const ranges: TextRange[] = [];
  let from = 0;
  const piece = (to: number) => {
    const range = trimmedRange(line, from, to);
    if (range.end > range.start) ranges.push(range);
  };
  for (let found = separators.exec(body); found; found = separators.exec(body)) {
    piece(found.index);
    from = found.index + found[0].length;
  }
  piece(body.length);
  return ranges;
}

function padded(cells: TextRange[], count: number, line: Line): TextRange[] {
  const end = line.start + line.text.length;
  const out = [...cells];
  while (out.length < count) out.push({ start: end, end });
  return out;
}

function locate(lines: Line[], scanned: ScannedBlock): LocatedTable {
  const block = scanned.block as TableBlock;
  const first = lines[scanned.first];
  const last = lines[scanned.last];
  const range = { start: first.start, end: last.start + last.text.length };
  if (block.syntax === 'pipe') {
    const headerCells = pipeCellRanges(first);
    const columns = Math.max(headerCells.length, pipeCellRanges(lines[scanned.first + 1]).length);
    const rows = lines.slice(scanned.first + 2, scanned.last + 1).map((line) => padded(pipeCellRanges(line), columns, line));
    return { syntax: 'pipe', range, header: padded(headerCells, columns, first), rows };
  }
  const header = spaceCellRanges(first);
  const rows = lines.slice(scanned.first + 1, scanned.last + 1).map((line) => padded(spaceCellRanges(line), header.length, line));
  return { syntax: 'space', range, header, rows };
}

function tableBlocks(lines: Line[]): ScannedBlock[] {
  return scanBlocks(lines.map((line) => line.text)).filter((scanned) => scanned.block.type === 'table');
}

/** Every table of the text in source order, with the ranges of the table and of each cell. */
export function locateTables(text: string): { tables: LocatedTable[] } {
  const lines = linesWithOffsets(text);
  return { tables: tableBlocks(lines).map((scanned) => locate(lines, scanned)) };
}

/**
 * Rewrites the `tableIndex`-th table (counted among all tables) with its cells joined by exactly
 * two spaces, every row padded to the widest and indented like the first line. Null when there is
 * no such table or it is a pipe table.
 */
export function normalizeSpaceTable(text: string, tableIndex: number): { next: string } | null {
  const lines = linesWithOffsets(text);
  const scanned = tableBlocks(lines)[tableIndex];
  if (!scanned || (scanned.block as TableBlock).syntax !== 'space') return null;
  const block = scanned.block as TableBlock;
  const cells = [block.header, ...block.rows];
  const width = Math.max(...cells.map((row) => row.length));
  const indent = /^\s*/.exec(lines[scanned.first].text)![0];
  const rewritten = cells
    .map((row) => indent + [...row, ...Array<string>(width - row.length).fill('')].join('  '))
    .join('\n');
  const { range } = locate(lines, scanned);
  return { next: text.slice(0, range.start) + rewritten + text.slice(range.end) };
}

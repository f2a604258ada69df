// The notes pad's markdown dialect, block level: code fences, rules, headings, pipe and space
// tables, flat lists and paragraphs, read line by line (the first rule that applies wins). There
// are no nested lists and no escapes. The same scan feeds the table locator, so the preview's n-th
// table block and the n-th located table are always the same table.
//
// Every scanned block records its first and last source line, which is what keeps the scribble
// preview one row per source line and lets an edit re-scan only the blocks it can have changed.

export type Align = 'left' | 'center' | 'right' | null;

export type MarkdownBlock =
  | { type: 'blank' }
  | {
      type: 'code';
      language: string | null;
      lines: string[];
      /** The opening fence line as written, and the closing one (null when the text ends first). */
      fence: { open: string; close: string | null };
    }
  | { type: 'hr'; source: string }
  | { type: 'heading'; level: number; marker: string; content: string }
  | { type: 'table'; syntax: 'pipe' | 'space'; header: string[]; align: Align[]; rows: string[][] }
  | { type: 'list'; ordered: boolean; items: string[]; markers: string[] }
  | { type: 'paragraph'; lines: string[] };

export interface ScannedBlock {
  block: MarkdownBlock;
  first: number; // index of the block's first source line
  last: number; // index of its last source line
}

export interface ParseOptions {
  preserveBlankLines?: boolean;
}

const BLANK = /^\s*$/;
const FENCE_OPEN = /^```(\w*)\s*$/;
const RULE = /^(?:-{3,}|\*{3,}|_{3,})$/;
const HEADING = /^(\s*(#{1,6})\s+)(\S.*)$/;
const BULLET = /^(\s*[-*+]\s+)(\S.*)$/;
const NUMBERED = /^(\s*\d+[.)]\s+)(\S.*)$/;
const ALIGNMENT_ROW = /^\s*\|?\s*:?-{3,}:?\s*(?:\|\s*:?-{3,}:?\s*)+\|?\s*$/;
/** A run of tabs, or of two or more other space-like characters. */
export const SPACE_SEPARATOR = /\t+|[ \u00A0\u2000-\u200A\u202F\u205F\u3000]{2,}/;

/** Splits a text into lines after turning "\r\n" and "\r" into "\n". */
export function sourceLines(text: string): string[] {
  return text.replace(/\r\n?/g, '\n').split('\n');
}

export function isBlankLine(line: string): boolean {
  return BLANK.test(line);
}

export function pipeCells(line: string): string[] {
  let inner = line.trim();
  if (inner.startsWith('|')) inner = inner.slice(1);
  if (inner.endsWith('|')) inner = inner.slice(0, -1);
  return inner.split('|').map((cell) => cell.trim());
}

/** The cells of a space-table line, or null when the line is not one (fewer than two cells). */
export function spaceCells(line: string): string[] | null {
  const body = line.trimEnd();
  if (!SPACE_SEPARATOR.test(body)) return null;
  const cells = body
    .split(new RegExp(SPACE_SEPARATOR.source, 'g'))
    .map((cell) => cell.trim())
    .filter((cell) => cell !== '');
  return cells.length >= 2 ? cells : null;
}

function alignmentOf(cell: string): Align {
  const left = cell.startsWith(':');
  const right = cell.endsWith(':');
  if (left && right) return 'center';
  if (left) return 'left';
  if (right) return 'right';
  return null;
}

export function startsPipeTable(lines: readonly string[], index: number): boolean {
  return lines[index].includes('|') && index + 1 < lines.length && ALIGNMENT_ROW.test(lines[index + 1]);
}

export function startsSpaceTable(lines: readonly string[], index: number): boolean {
  if (index + 1 >= lines.length) return false;
  const first = spaceCells(lines[index]);
  const second = first && spaceCells(lines[index + 1]);
  return !!first && !!second && (first.length >= 3 || second.length >= 3);
}

function isFenceOpen(line: string): RegExpExecArray | null {
  return FENCE_OPEN.exec(line.trim());
}

// Whether a paragraph must end before this line because the line starts another block.
function startsOtherBlock(lines: readonly string[], index: number): boolean {
  const line = lines[index];
  const trimmed = line.trim();
  return (
    startsPipeTable(lines, index) ||
    startsSpaceTable(lines, index) ||
    FENCE_OPEN.test(trimmed) ||
    RULE.test(trimmed) ||
    HEADING.test(trimmed) ||
    BULLET.test(line) ||
    NUMBERED.test(line)
  );
}

/**
 * Scans one block starting at `index` (a line that is not blank, or a blank line kept as a block)
 * and gives it with its line range. The scan of a block reads its own lines and at most the line
 * after it, and always starts outside any fence.
 */
function scanBlockAt(lines: readonly string[], index: number): ScannedBlock {
  const line = lines[index];
  const trimmed = line.trim();

  if (BLANK.test(line)) return { block: { type: 'blank' }, first: index, last: index };

  const fence = isFenceOpen(line);
  if (fence) {
    const inside: string[] = [];
    let at = index + 1;
    while (at < lines.length && !lines[at].trim().startsWith('```')) inside.push(lines[at++]);
    const closed = at < lines.length;
    return {
      block: {
        type: 'code',
        language: fence[1] || null,
        lines: inside,
        fence: { open: line, close: closed ? lines[at] : null }
      },
      first: index,
      last: closed ? at : at - 1
    };
  }

  if (RULE.test(trimmed)) return { block: { type: 'hr', source: line }, first: index, last: index };

  const heading = HEADING.exec(line);
  if (heading) {
    return {
      block: { type: 'heading', level: heading[2].length, marker: heading[1], content: heading[3] },
      first: index,
      last: index
    };
  }

  if (startsPipeTable(lines, index)) {
    const header = pipeCells(line);
    const align = pipeCells(lines[index + 1]).map(alignmentOf);
    const rows: string[][] = [];
    let at = index + 2;
    while (at < lines.length && !BLANK.test(lines[at]) && lines[at].includes('|')) rows.push(pipeCells(lines[at++]));
    return { block: { type: 'table', syntax: 'pipe', header, align, rows }, first: index, last: at - 1 };
  }

  if (startsSpaceTable(lines, index)) {
    const header = spaceCells(line)!;
    const rows: string[][] = [];
    let at = index + 1;
    while (at < lines.length && !BLANK.test(lines[at])) {
      const cells = spaceCells(lines[at]);
      if (!cells) break;
      while (cells.length < header.length) cells.push('');
      rows.push(cells);
      at += 1;
    }
    return {
      block: { type: 'table', syntax: 'space', header, align: header.map(() => null), rows },
      first: index,
      last: at - 1
    };
  }

  const bullet = BULLET.exec(line);
  const numbered = bullet ? null : NUMBERED.exec(line);
  if (bullet || numbered) {
    const pattern = bullet ? BULLET : NUMBERED;
    const items: string[] = [];
    const markers: string[] = [];
    let at = index;
    while (at < lines.length) {
      const item = pattern.exec(lines[at]);
      if (!item) break;
      markers.push(item[1]);
      items.push(item[2]);
      at += 1;
    }
    return { block: { type: 'list', ordered: !bullet, items, markers }, first: index, last: at - 1 };
  }

  const paragraph = [line];
  let at = index + 1;
  while (at < lines.length && !BLANK.test(lines[at]) && !startsOtherBlock(lines, at)) paragraph.push(lines[at++]);
  return { block: { type: 'paragraph', lines: paragraph }, first: index, last: at - 1 };
}

/** The next block at or after line `from` (blank lines skipped unless kept), or null at the end. */
export function scanNextBlock(lines: readonly string[], from: number, options: ParseOptions = {}): ScannedBlock | null {
  let index = from;
  if (!options.preserveBlankLines) while (index < lines.length && BLANK.test(lines[index])) index += 1;
  return index < lines.length ? scanBlockAt(lines, index) : null;
}

/** Scans lines from `from` to the end. */
export function scanBlocks(lines: readonly string[], options: ParseOptions = {}, from = 0): ScannedBlock[] {
  const blocks: ScannedBlock[] = [];
  for (let next = scanNextBlock(lines, from, options); next; next = scanNextBlock(lines, next.last + 1, options)) {
    blocks.push(next);
  }
  return blocks;
}

/** The blocks of a text, in source order; a blank text gives none. */
export function parseMarkdownBlocks(text: string, options: ParseOptions = {}): MarkdownBlock[] {
  if (BLANK.test(text)) return [];
  return scanBlocks(sourceLines(text), options).map((scanned) => scanned.block);
}

// Re-parsing a text after an edit without scanning it all again. A block's scan depends only on
// the lines from its first line on and reads at most two lines past its last, and every scan
// starts outside any fence; so the blocks that end well before the first changed line are kept,
// scanning restarts at the first block that could have read a changed line, and as soon as a new
// block starts in the unchanged tail where an old block started, the old tail is reused, moved by
// the number of lines the edit added or removed.

import { scanBlocks, scanNextBlock, sourceLines, type ParseOptions, type ScannedBlock } from './blocks';

export interface BlockParse {
  readonly lines: readonly string[];
  readonly blocks: readonly ScannedBlock[];
  readonly preserveBlankLines: boolean;
}

/** How far past its last line a block's scan may read (a paragraph's look-ahead for a table). */
const LOOK_AHEAD = 2;

export function parseBlocksFull(text: string, options: ParseOptions = {}): BlockParse {
  const lines = sourceLines(text);
  return { lines, blocks: scanBlocks(lines, options), preserveBlankLines: !!options.preserveBlankLines };
}

function firstIndexAtOrAfter(blocks: readonly ScannedBlock[], line: number): number {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].first < line) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The index of the first block whose last line is at or after `line` (the block holding it, in a parse keeping blank lines). */
export function blockAtLine(blocks: readonly ScannedBlock[], line: number): number {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].last < line) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The parse of `text`, reusing what `previous` (a parse with the same options) still holds. */
export function reparseBlocks(previous: BlockParse, text: string): BlockParse {
  const lines = sourceLines(text);
  const old = previous.lines;
  const shortest = Math.min(lines.length, old.length);
  let prefix = 0;
  while (prefix < shortest && lines[prefix] === old[prefix]) prefix += 1;
  if (prefix === lines.length && lines.length === old.length) return previous;
  let suffix = 0;
  while (suffix < shortest - prefix && lines[lines.length - 1 - suffix] === old[old.length - 1 - suffix]) suffix += 1;
  return rescan(previous, lines, prefix, suffix);
}

/** Lines `first` to `first + removed` of the parsed lines were replaced by `added` lines. */
export interface LineEdit {
  first: number;
  removed: number;
  added: number;
}

/**
 * The parse of `lines` when the caller knows which lines changed (an editor that replaced a few of
 * them): nothing outside the edit is compared again, so a long text costs only the copy of its
 * line list.
 */
export function reparseEdit(previous: BlockParse, lines: readonly string[], edit: LineEdit): BlockParse {
  return rescan(previous, lines, edit.first, lines.length - edit.first - edit.added);
}

// `prefix` lines at the start and `suffix` lines at the end are the same in both texts.
function rescan(previous: BlockParse, lines: readonly string[], prefix: number, suffix: number): BlockParse {
  const old = previous.lines;
  const options = { preserveBlankLines: previous.preserveBlankLines };
  const shift = lines.length - old.length;
  const tailStart = lines.length - suffix; // first line of the unchanged tail in the new text

  // Keep the blocks whose scan cannot have read the first changed line.
  let kept = 0;
  for (let high = previous.blocks.length; kept < high; ) {
    const middle = (kept + high) >> 1;
    if (previous.blocks[middle].last + LOOK_AHEAD < prefix) kept = middle + 1;
    else high = middle;
  }
  const blocks = previous.blocks.slice(0, kept);
  const at = kept > 0 ? previous.blocks[kept - 1].last + 1 : 0;

  for (let next = scanNextBlock(lines, at, options); next; next = scanNextBlock(lines, next.last + 1, options)) {
    if (next.first >= tailStart) {
      const reuse = firstIndexAtOrAfter(previous.blocks, next.first - shift);
      if (reuse < previous.blocks.length && previous.blocks[reuse].first === next.first - shift) {
        for (let index = reuse; index < previous.blocks.length; index += 1) {
          const block = previous.blocks[index];
          blocks.push(shift === 0 ? block : { block: block.block, first: block.first + shift, last: block.last + shift });
        }
        break;
      }
    }
    blocks.push(next);
  }
  return { lines, blocks, preserveBlankLines: previous.preserveBlankLines };
}

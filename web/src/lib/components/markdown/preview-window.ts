// The notes pad's rendered layer for a page of any length: only the lines the pad's text area holds
// (its window, near the view) are drawn as markdown; every other line stays in the page as plain
// text in chunks the browser skips while they are off screen, each as tall as its lines are
// reckoned (or were measured) to be. The page keeps its whole height and every line its place, the
// browser's find still reaches every line, and a keystroke lays out only what the window holds
// (laying out a line of text costs the engine the pad ships about a tenth of a millisecond; a long
// page laid out whole takes seconds).
//
// Layout: the root holds the chunks above the window, then the window's element; the tail holds
// the chunks below. The pad puts its text area between the two, so the browser's find meets the
// window's drawn text, then the text area's, then what follows.
//
// A window's ends never cut a table (one grid); a paragraph, a list or a code block crossing an end
// is drawn in pieces of whole lines, each line still one row.

import type { MarkdownBlock } from '$lib/markdown/blocks';
import { blockAtLine, type BlockParse, type LineEdit } from '$lib/markdown/incremental';
import type { TableSelection } from '$lib/markdown/table-selection';
import { blockElement, blockLineCount, pageElement, type InlineOptions } from './preview-nodes';
import { paintCells } from './preview-view';
import './markdown-preview.css';

export const RAW_CLASS = 'md-preview__raw';
const WINDOW_CLASS = 'md-preview__window';
/** Lines a chunk is made with; small chunks next to each other are joined up to this. */
const CHUNK_LINES = 64;

/** Page lines `first` up to (not including) `end`. */
export interface LineSpan {
  first: number;
  end: number;
}

interface Raw {
  element: HTMLElement;
  count: number;
}

/** A run of page lines: a chunk kept whole (`raw`), or lines still to be made into chunks. */
interface Run {
  first: number;
  count: number;
  raw: Raw | null;
}

interface Piece {
  block: MarkdownBlock;
  /** Lines of the block drawn, counted from its first line. */
  from: number;
  to: number;
  /** The page line of the piece's first line. */
  first: number;
  element: HTMLElement;
  tableIndex: number;
  selection: TableSelection | null;
}

export interface WindowOptions {
  inkCount: number | undefined;
  emptyHint: string;
}

/** `values` with `removed` entries at `start` replaced by `added` (a new array; no limit on sizes). */
export function spliced<T>(values: readonly T[], start: number, removed: number, added: readonly T[]): T[] {
  if (added.length < 1000 && removed < 1000 && Array.isArray(values)) {
    const copy = values.slice();
    copy.splice(start, removed, ...added);
    return copy;
  }
  return [...values.slice(0, start), ...added, ...values.slice(start + removed)];
}

function sum(values: readonly number[], from: number, to: number): number {
  let total = 0;
  for (let index = from; index < to; index += 1) total += values[index];
  return total;
}

export class PreviewWindow {
  readonly #root: HTMLElement;
  readonly #tail: HTMLElement;
  readonly #window: HTMLElement;
  #above: Raw[] = [];
  #below: Raw[] = [];
  #pieces: Piece[] = [];
  #span: LineSpan = { first: 0, end: 0 };
  #parse: BlockParse | null = null;
  #options: InlineOptions & { emptyHint: string } = { variant: 'scribble', inkCount: undefined, emptyHint: '' };
  #blank = false;
  #selection: TableSelection | null = null;
  /** Each page line's height in pixels: reckoned, or measured while it was drawn. */
  heights: number[] = [];

  constructor(root: HTMLElement, tail: HTMLElement) {
    this.#root = root;
    this.#tail = tail;
    this.#window = root.ownerDocument.createElement('div');
    this.#window.className = WINDOW_CLASS;
    root.appendChild(this.#window);
  }

  /** The element holding the drawn lines (the text area lies over it). */
  get windowElement(): HTMLElement {
    return this.#window;
  }

  get span(): LineSpan {
    return this.#span;
  }

  get lineCount(): number {
    return this.#parse?.lines.length ?? 0;
  }

  /** A new page (or one changed from elsewhere): every chunk is made again around `span`. */
  reset(parse: BlockParse, heights: number[], span: LineSpan, options: WindowOptions, blank: boolean): void {
    this.#parse = parse;
    this.heights = heights;
    this.#options = { variant: 'scribble', inkCount: options.inkCount, emptyHint: options.emptyHint };
    this.#blank = blank;
    for (const raw of [...this.#above, ...this.#below]) raw.element.remove();
    this.#above = this.#rawChunks(0, span.first);
    this.#below = this.#rawChunks(span.end, parse.lines.length);
    this.#root.insertBefore(this.#fragment(this.#above), this.#window);
    this.#tail.appendChild(this.#fragment(this.#below));
    this.#span = { ...span };
    this.#clearPieces();
    this.#draw();
  }

  /**
   * The lines of the window were edited (`edit` lies inside it): the window grows or shrinks by the
   * lines added or removed, `added` gives their heights; only the pieces that changed are drawn.
   */
  edit(parse: BlockParse, edit: LineEdit, added: number[], blank: boolean): void {
    this.#parse = parse;
    this.heights = spliced(this.heights, edit.first, edit.removed, added);
    this.#span = { first: this.#span.first, end: this.#span.end + edit.added - edit.removed };
    this.#blank = blank;
    this.#draw();
  }

  /**
   * Lines anywhere in the page were replaced (`edit`, `added` their heights), and the window goes to
   * `span` (in the new page's lines): the chunks the edit touched are made again, the others kept.
   */
  replace(parse: BlockParse, edit: LineEdit, added: number[], span: LineSpan, blank: boolean): void {
    this.#measure();
    const shift = edit.added - edit.removed;
    const editEnd = edit.first + edit.removed;
    const runs: Run[] = [];
    let editedPut = false;
    const putEdited = () => {
      if (!editedPut && edit.added > 0) runs.push({ first: edit.first, count: edit.added, raw: null });
      editedPut = true;
    };
    for (const segment of this.#segments()) {
      const end = segment.first + segment.count;
      if (end <= edit.first) {
        runs.push({ first: segment.first, count: segment.count, raw: segment.raw });
      } else if (segment.first >= editEnd) {
        putEdited();
        runs.push({ first: segment.first + shift, count: segment.count, raw: segment.raw });
      } else {
        if (segment.first < edit.first) runs.push({ first: segment.first, count: edit.first - segment.first, raw: null });
        putEdited();
        if (end > editEnd) runs.push({ first: editEnd + shift, count: end - editEnd, raw: null });
      }
    }
    putEdited();
    this.#parse = parse;
    this.heights = spliced(this.heights, edit.first, edit.removed, added);
    this.#blank = blank;
    this.#rebuild(runs, span);
  }

  /** Only the options changed (the palette's size): the window is drawn anew. */
  setOptions(options: WindowOptions): void {
    if (options.inkCount === this.#options.inkCount && options.emptyHint === this.#options.emptyHint) return;
    this.#options = { variant: 'scribble', inkCount: options.inkCount, emptyHint: options.emptyHint };
    this.#clearPieces();
    this.#draw();
  }

  /** Shows the selected cells of the table the selection names (in the window). */
  setTableSelection(selection: TableSelection | null): void {
    this.#selection = selection;
    for (const piece of this.#pieces) if (piece.tableIndex >= 0) this.#paintTable(piece);
  }

  /** Every line's height was reckoned again (the width or the type changed): the chunks take theirs. */
  setHeights(heights: number[]): void {
    this.heights = heights;
    let line = 0;
    for (const raw of this.#above) {
      this.#size(raw, line);
      line += raw.count;
    }
    line = this.#span.end;
    for (const raw of this.#below) {
      this.#size(raw, line);
      line += raw.count;
    }
  }

  /** Moves the window to `span`: the lines leaving it join the chunks beside it, measured as they were drawn. */
  move(span: LineSpan): void {
    if (!this.#parse || (span.first === this.#span.first && span.end === this.#span.end)) return;
    this.#measure();
    this.#rebuild(this.#segments(), span);
  }

  // The page as runs of lines in order: each chunk, and the window (no chunk).
  #segments(): Run[] {
    const runs: Run[] = [];
    let line = 0;
    for (const raw of this.#above) {
      runs.push({ first: line, count: raw.count, raw });
      line += raw.count;
    }
    runs.push({ first: this.#span.first, count: this.#span.end - this.#span.first, raw: null });
    line = this.#span.end;
    for (const raw of this.#below) {
      runs.push({ first: line, count: raw.count, raw });
      line += raw.count;
    }
    return runs.filter((run) => run.count > 0);
  }

  // Lays the runs out around a window at `span`: runs outside it are chunks (kept whole, or made),
  // runs it reaches give up their lines to it.
  #rebuild(runs: Run[], span: LineSpan): void {
    const above: Run[] = [];
    const below: Run[] = [];
    for (const { first, count, raw } of runs) {
      const end = first + count;
      if (end <= span.first) above.push({ first, count, raw });
      else if (first >= span.end) below.push({ first, count, raw });
      else {
        if (first < span.first) above.push({ first, count: span.first - first, raw: null });
        if (end > span.end) below.push({ first: span.end, count: end - span.end, raw: null });
      }
    }
    const kept = new Set<Raw>();
    const placed = this.#placed();
    this.#above = this.#materialise(above, kept);
    this.#below = this.#materialise(below, kept);
    for (const raw of placed) if (!kept.has(raw)) raw.element.remove();
    this.#place(this.#root, this.#above, this.#window);
    this.#place(this.#tail, this.#below, null);
    this.#span = { ...span };
    this.#draw();
  }

  // ----- chunks

  #placed(): Raw[] {
    const all: Raw[] = [];
    for (const container of [this.#root, this.#tail]) {
      for (const element of container.children) {
        const raw = (element as HTMLElement & { quorvelRaw?: Raw }).quorvelRaw;
        if (raw) all.push(raw);
      }
    }
    return all;
  }

  // Runs of lines as chunks: a run kept whole keeps its element, the rest are made anew; a small
  // run beside another is joined with it, so a window moving in small steps leaves few chunks.
  #materialise(runs: Run[], kept: Set<Raw>): Raw[] {
    const joined: Run[] = [];
    for (const run of runs) {
      const last = joined.at(-1);
      const small = (entry: { count: number }) => entry.count < CHUNK_LINES / 2;
      if (last && last.first + last.count === run.first && (small(last) || small(run)) && last.count + run.count <= CHUNK_LINES) {
        joined[joined.length - 1] = { first: last.first, count: last.count + run.count, raw: null };
      } else joined.push({ ...run });
    }
    const made: Raw[] = [];
    for (const run of joined) {
      if (run.raw) {
        kept.add(run.raw);
        made.push(run.raw);
      } else made.push(...this.#rawChunks(run.first, run.first + run.count));
    }
    return made;
  }

  #rawChunks(first: number, end: number): Raw[] {
    const chunks: Raw[] = [];
    for (let line = first; line < end; line += CHUNK_LINES) chunks.push(this.#raw(line, Math.min(end, line + CHUNK_LINES) - line));
    return chunks;
  }

  #raw(first: number, count: number): Raw {
    const element = this.#root.ownerDocument.createElement('div');
    element.className = RAW_CLASS;
    element.setAttribute('aria-hidden', 'true');
    // An empty last line still takes its row when the chunk is laid out.
    let text = this.#parse!.lines.slice(first, first + count).join('\n');
    if (text === '' || text.endsWith('\n')) text += '\u200b';
    element.textContent = text;
    const raw: Raw = { element, count };
    (element as HTMLElement & { quorvelRaw?: Raw }).quorvelRaw = raw;
    this.#size(raw, first);
    return raw;
  }

  #size(raw: Raw, first: number): void {
    const height = `${Math.max(0, sum(this.heights, first, first + raw.count))}px`;
    if (raw.element.style.getPropertyValue('contain-intrinsic-block-size') !== height) raw.element.style.setProperty('contain-intrinsic-block-size', height);
  }

  #fragment(raws: Raw[]): DocumentFragment {
    const fragment = this.#root.ownerDocument.createDocumentFragment();
    for (const raw of raws) fragment.appendChild(raw.element);
    return fragment;
  }

  // Puts the chunks' elements in `container` in order before `before`.
  #place(container: HTMLElement, raws: Raw[], before: HTMLElement | null): void {
    let cursor = container.firstChild;
    for (const raw of raws) {
      if (cursor === raw.element) cursor = cursor.nextSibling;
      else container.insertBefore(raw.element, cursor);
    }
    while (cursor && cursor !== before) {
      const next = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
  }

  // The drawn window's lines, measured: each piece's height shared among its lines in proportion
  // to what they were reckoned at. A chunk made of them is then as tall as they were drawn.
  #measure(): void {
    if (this.#blank) return;
    for (const piece of this.#pieces) {
      const count = piece.to - piece.from;
      const height = piece.element.getBoundingClientRect().height;
      const reckoned = sum(this.heights, piece.first, piece.first + count);
      for (let line = piece.first; line < piece.first + count; line += 1) {
        this.heights[line] = reckoned > 0 ? (this.heights[line] * height) / reckoned : height / count;
      }
    }
  }

  // ----- the drawn window

  #clearPieces(): void {
    for (const piece of this.#pieces) piece.element.remove();
    this.#pieces = [];
    this.#window.textContent = '';
  }

  #draw(): void {
    const parse = this.#parse!;
    if (this.#blank) {
      this.#clearPieces();
      const hint = this.#root.ownerDocument.createElement('p');
      hint.className = 'md-preview__empty';
      hint.textContent = this.#options.emptyHint;
      this.#window.appendChild(hint);
      return;
    }
    if (this.#pieces.length === 0) this.#window.textContent = '';
    const { first, end } = this.#span;
    const blocks = parse.blocks;
    const start = blockAtLine(blocks, first);
    let tables = 0;
    for (let index = 0; index < start; index += 1) if (blocks[index].block.type === 'table') tables += 1;

    const old = new Map<MarkdownBlock, Piece[]>();
    for (const piece of this.#pieces) {
      const list = old.get(piece.block);
      if (list) list.push(piece);
      else old.set(piece.block, [piece]);
    }
    const pieces: Piece[] = [];
    for (let index = start; index < blocks.length && blocks[index].first < end; index += 1) {
      const scanned = blocks[index];
      const from = Math.max(scanned.first, first) - scanned.first;
      const to = Math.min(scanned.last + 1, end) - scanned.first;
      const reused = old.get(scanned.block)?.find((piece) => piece.from === from && piece.to === to);
      const tableIndex = scanned.block.type === 'table' ? tables++ : -1;
      if (reused) {
        old.set(scanned.block, old.get(scanned.block)!.filter((piece) => piece !== reused));
        reused.first = scanned.first + from;
        if (reused.tableIndex !== tableIndex) {
          reused.tableIndex = tableIndex;
          if (tableIndex >= 0) reused.element.setAttribute('data-table-index', String(tableIndex));
          reused.selection = null;
          this.#paintTable(reused, true);
        } else if (tableIndex >= 0) this.#paintTable(reused);
        pieces.push(reused);
        continue;
      }
      const whole = from === 0 && to === blockLineCount(scanned.block);
      const raw = scanned.block.type === 'table' ? parse.lines.slice(scanned.first, scanned.last + 1).join('\n') : null;
      const plan = blockElement(scanned.block, { tableIndex, raw, selection: null }, this.#options, whole ? undefined : { from, to });
      const piece: Piece = { block: scanned.block, from, to, first: scanned.first + from, element: pageElement(this.#root.ownerDocument, plan), tableIndex, selection: null };
      if (tableIndex >= 0) this.#paintTable(piece, true);
      pieces.push(piece);
    }
    for (const list of old.values()) for (const piece of list) piece.element.remove();
    let cursor = this.#window.firstChild;
    for (const piece of pieces) {
      if (cursor === piece.element) cursor = cursor.nextSibling;
      else this.#window.insertBefore(piece.element, cursor);
    }
    while (cursor) {
      const next = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
    this.#pieces = pieces;
  }

  #paintTable(piece: Piece, fresh = false): void {
    const shown = this.#selection?.tableIndex === piece.tableIndex ? this.#selection : null;
    if (!fresh && shown === piece.selection) return;
    if (shown === null && piece.selection === null && !piece.element.querySelector('[data-selected="true"]')) return;
    piece.selection = shown;
    paintCells(piece.element, piece.tableIndex, shown);
  }

  // ----- where lines are

  /** The page line at `y` (pixels from the top of the root's offset parent). */
  lineAt(y: number): number {
    const windowTop = this.#window.offsetTop;
    if (y < windowTop) return this.#rawLineAt(this.#above, 0, y);
    if (y >= windowTop + this.#window.offsetHeight && this.#below.length > 0) return this.#rawLineAt(this.#below, this.#span.end, y);
    // Inside the window: the piece at `y`, then its lines in proportion.
    const pieces = this.#pieces;
    if (pieces.length === 0) return this.#span.first;
    let low = 0;
    let high = pieces.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (pieces[middle].element.offsetTop <= y) low = middle;
      else high = middle - 1;
    }
    const piece = pieces[low];
    return piece.first + this.#lineWithin(piece.first, piece.to - piece.from, y - piece.element.offsetTop, piece.element.offsetHeight);
  }

  /** The top of a page line (pixels from the top of the root's offset parent). */
  lineTop(line: number): number {
    if (line < this.#span.first) return this.#rawLineTop(this.#above, 0, line);
    if (line >= this.#span.end && this.#below.length > 0) return this.#rawLineTop(this.#below, this.#span.end, line);
    for (const piece of this.#pieces) {
      const count = piece.to - piece.from;
      if (line < piece.first + count) {
        const height = piece.element.offsetHeight;
        const reckoned = sum(this.heights, piece.first, piece.first + count);
        const before = sum(this.heights, piece.first, line);
        return piece.element.offsetTop + (reckoned > 0 ? (before * height) / reckoned : 0);
      }
    }
    return this.#window.offsetTop + this.#window.offsetHeight;
  }

  #rawLineAt(raws: Raw[], firstLine: number, y: number): number {
    let line = firstLine;
    for (const raw of raws) {
      const top = raw.element.offsetTop;
      if (y < top + raw.element.offsetHeight || raw === raws.at(-1)) return line + this.#lineWithin(line, raw.count, y - top, raw.element.offsetHeight);
      line += raw.count;
    }
    return line;
  }

  #rawLineTop(raws: Raw[], firstLine: number, line: number): number {
    let at = firstLine;
    for (const raw of raws) {
      if (line < at + raw.count) {
        const reckoned = sum(this.heights, at, at + raw.count);
        const before = sum(this.heights, at, line);
        return raw.element.offsetTop + (reckoned > 0 ? (before * raw.element.offsetHeight) / reckoned : 0);
      }
      at += raw.count;
    }
    return (raws.at(-1)?.element.offsetTop ?? 0) + (raws.at(-1)?.element.offsetHeight ?? 0);
  }

  // Which of `count` lines from `first` lies `y` pixels into a box `height` tall.
  #lineWithin(first: number, count: number, y: number, height: number): number {
    const reckoned = sum(this.heights, first, first + count);
    const scale = reckoned > 0 && height > 0 ? reckoned / height : 1;
    let at = 0;
    for (let line = 0; line < count; line += 1) {
      at += this.heights[first + line] / scale;
      if (y < at) return line;
    }
    return Math.max(0, count - 1);
  }

  /**
   * Where a point of the page's text (a find's match) is: the page line of the chunk or drawn piece
   * holding `node`, and, in a chunk, the offset from that line's start (a chunk's text is its lines
   * as typed). Null outside the layer.
   */
  locate(node: Node, offset: number): { line: number; column: number | null; piece: { first: number; count: number; element: HTMLElement } | null } | null {
    const element = node instanceof Element ? node : node.parentElement;
    const chunk = element?.closest(`.${RAW_CLASS}`);
    if (chunk) {
      let line = 0;
      for (const raw of this.#above) {
        if (raw.element === chunk) return this.#inChunk(chunk, line, node, offset);
        line += raw.count;
      }
      line = this.#span.end;
      for (const raw of this.#below) {
        if (raw.element === chunk) return this.#inChunk(chunk, line, node, offset);
        line += raw.count;
      }
      return null;
    }
    for (const piece of this.#pieces) {
      if (element && piece.element.contains(element)) return { line: piece.first, column: null, piece: { first: piece.first, count: piece.to - piece.from, element: piece.element } };
    }
    return null;
  }

  #inChunk(chunk: Element, first: number, node: Node, offset: number) {
    const text = chunk.textContent ?? '';
    const at = node === chunk ? (offset > 0 ? text.length : 0) : Math.min(offset, text.length);
    let line = first;
    let start = 0;
    for (let index = text.indexOf('\n'); index >= 0 && index < at; index = text.indexOf('\n', index + 1)) {
      line += 1;
      start = index + 1;
    }
    return { line, column: at - start, piece: null };
  }
}

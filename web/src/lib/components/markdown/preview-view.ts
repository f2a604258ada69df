// The preview's elements in the page, kept in step with the parse. Each block is built once into its
// one element; after an edit only the blocks the re-parse made anew are built, and the elements of
// the blocks it kept (the same block objects) stay in place untouched. A table keeps its wrapper and
// rows while only the selection changes (its cells' classes are set in place), so whatever a later
// layout pass set on them stays. In the scribble variant the blocks are grouped in chunks (see
// preview-chunks) that the browser can skip while they are off screen.

import type { BlockParse } from '$lib/markdown/incremental';
import type { MarkdownBlock } from '$lib/markdown/blocks';
import type { TableSelection } from '$lib/markdown/table-selection';
import { CHUNK_BLOCKS, CHUNK_CLASS, markFresh } from './preview-chunks';
import { baseCellClass, blockElement, cellClass, pageElement, type InlineOptions, type PreviewVariant } from './preview-nodes';

export interface PreviewState {
  parse: BlockParse;
  blank: boolean;
  emptyHint: string;
  inkCount: number | undefined;
  variant: PreviewVariant;
  tableSelection: TableSelection | null;
}

interface Entry {
  block: MarkdownBlock;
  element: HTMLElement;
  /** For a table: its position among the tables, and the selection its cells show. */
  tableIndex: number;
  selection: TableSelection | null;
}

export class PreviewView {
  readonly #root: HTMLElement;
  #entries: Entry[] = [];
  #empty: HTMLElement | null = null;
  #options: InlineOptions | null = null;
  #parse: BlockParse | null = null;
  #chunked = false;
  /** Chunks the browser said it draws (it tells when that changes); unknown counts as skipped. */
  readonly #drawn = new WeakSet<Element>();

  constructor(root: HTMLElement) {
    this.#root = root;
    // Not a bubbling event: heard on the way down.
    root.addEventListener(
      'contentvisibilityautostatechange',
      (event) => {
        const chunk = event.target as Element;
        if ((event as Event & { skipped?: boolean }).skipped) this.#drawn.delete(chunk);
        else this.#drawn.add(chunk);
      },
      { capture: true }
    );
  }

  update(state: PreviewState): void {
    if (state.blank) {
      this.#clearBlocks();
      if (!this.#empty) {
        this.#empty = this.#root.ownerDocument.createElement('p');
        this.#empty.className = 'md-preview__empty';
        this.#root.appendChild(this.#empty);
      }
      if (this.#empty.textContent !== state.emptyHint) this.#empty.textContent = state.emptyHint;
      return;
    }
    this.#empty?.remove();
    this.#empty = null;
    const options = this.#options;
    if (!options || options.variant !== state.variant || options.inkCount !== state.inkCount) {
      this.#clearBlocks();
      this.#options = { variant: state.variant, inkCount: state.inkCount };
      this.#chunked = state.variant === 'scribble';
    }
    if (state.parse !== this.#parse) this.#reconcile(state);
    this.#parse = state.parse;
    this.#numberTables(state.tableSelection);
  }

  #clearBlocks(): void {
    for (const entry of this.#entries) entry.element.remove();
    for (const chunk of this.#root.querySelectorAll(`:scope > .${CHUNK_CLASS}`)) chunk.remove();
    this.#entries = [];
    this.#parse = null;
  }

  // The blocks the old and the new parse share at both ends keep their elements; the ones between
  // are built (or moved, when a block object reappears there) and the rest removed.
  #reconcile(state: PreviewState): void {
    const old = this.#entries;
    const blocks = state.parse.blocks;
    let prefix = 0;
    const shortest = Math.min(old.length, blocks.length);
    while (prefix < shortest && old[prefix].block === blocks[prefix].block) prefix += 1;
    let suffix = 0;
    while (suffix < shortest - prefix && old[old.length - 1 - suffix].block === blocks[blocks.length - 1 - suffix].block) suffix += 1;

    const reusable = new Map<MarkdownBlock, Entry>();
    for (let at = prefix; at < old.length - suffix; at += 1) reusable.set(old[at].block, old[at]);
    const middle: Entry[] = [];
    let moved = false;
    for (let at = prefix; at < blocks.length - suffix; at += 1) {
      const scanned = blocks[at];
      const kept = reusable.get(scanned.block);
      if (kept) {
        reusable.delete(scanned.block);
        middle.push(kept);
        moved = true;
        continue;
      }
      const raw =
        scanned.block.type === 'table' && state.variant === 'scribble'
          ? state.parse.lines.slice(scanned.first, scanned.last + 1).join('\n')
          : null;
      // A new table is numbered (and its selection shown) by #numberTables right after.
      const plan = blockElement(scanned.block, { tableIndex: -1, raw, selection: null }, this.#options!);
      const element = pageElement(this.#root.ownerDocument, plan);
      middle.push({ block: scanned.block, element, tableIndex: -1, selection: null });
    }
    const touched = new Set<HTMLElement>();
    for (const entry of reusable.values()) {
      if (this.#chunked && entry.element.parentElement) touched.add(entry.element.parentElement);
      entry.element.remove();
    }

    const after = suffix > 0 ? old[old.length - suffix].element : null;
    if (!moved) {
      // Only new elements (a first build, or an edit): inserted at once.
      this.#insert(
        middle.map((entry) => entry.element),
        after,
        touched
      );
    } else {
      for (let at = middle.length - 1, next = after; at >= 0; at -= 1) {
        const { element } = middle[at];
        const parent = this.#chunked ? (next?.parentElement ?? this.#lastChunk()) : this.#root;
        if (element.parentNode !== parent || element.nextSibling !== next) {
          if (this.#chunked && element.parentElement) touched.add(element.parentElement);
          parent.insertBefore(element, next);
          touched.add(parent);
        }
        next = element;
      }
    }
    if (this.#chunked) this.#balance(touched);
    this.#entries = [...old.slice(0, prefix), ...middle, ...old.slice(old.length - suffix)];
  }

  // Elements put before `after` (or at the end): as one fragment, into the chunk that holds
  // `after` (or the last chunk); a run too long for one chunk comes in chunks of its own.
  #insert(elements: HTMLElement[], after: HTMLElement | null, touched: Set<HTMLElement>): void {
    if (elements.length === 0) return;
    const document = this.#root.ownerDocument;
    const fragment = document.createDocumentFragment();
    if (!this.#chunked || elements.length <= 2 * CHUNK_BLOCKS) {
      for (const element of elements) fragment.appendChild(element);
      const parent = !this.#chunked ? this.#root : (after?.parentElement ?? this.#lastChunk());
      parent.insertBefore(fragment, after);
      if (this.#chunked) touched.add(parent);
      return;
    }
    // The chunk holding `after` is split there, so the new chunks go between its halves.
    let before: Element | null = after?.parentElement ?? null;
    if (after && before && after.previousElementSibling) {
      const tail = this.#chunk();
      const moving: Element[] = [];
      for (let node: Element | null = after; node; node = node.nextElementSibling) moving.push(node);
      tail.append(...moving);
      before.after(tail);
      touched.add(before as HTMLElement);
      touched.add(tail);
      before = tail;
    }
    const made: HTMLElement[] = [];
    for (let start = 0; start < elements.length; start += CHUNK_BLOCKS) {
      const chunk = this.#chunk();
      chunk.append(...elements.slice(start, start + CHUNK_BLOCKS));
      fragment.appendChild(chunk);
      made.push(chunk);
    }
    this.#root.insertBefore(fragment, before);
    markFresh(made);
  }

  #chunk(): HTMLElement {
    const chunk = this.#root.ownerDocument.createElement('div');
    chunk.className = CHUNK_CLASS;
    return chunk;
  }

  #lastChunk(): HTMLElement {
    const last = this.#root.lastElementChild as HTMLElement | null;
    if (last?.classList.contains(CHUNK_CLASS)) return last;
    const chunk = this.#chunk();
    this.#root.appendChild(chunk);
    return chunk;
  }

  // Chunks whose blocks changed: an empty one goes, one grown past twice the size is split, a small
  // one joins the next when both fit. One the browser skips now is laid out anew: its remembered size
  // is stale (one on screen records its new size as it is drawn, and marking it would restyle it).
  #balance(touched: Set<HTMLElement>): void {
    const fresh = new Set<HTMLElement>();
    for (const chunk of touched) {
      if (chunk.parentNode !== this.#root) continue;
      const count = chunk.childElementCount;
      const next = chunk.nextElementSibling as HTMLElement | null;
      if (count === 0) {
        chunk.remove();
      } else if (count > 2 * CHUNK_BLOCKS) {
        const blocks = [...chunk.children];
        let previous = chunk;
        for (let start = CHUNK_BLOCKS; start < blocks.length; start += CHUNK_BLOCKS) {
          const piece = this.#chunk();
          piece.append(...blocks.slice(start, start + CHUNK_BLOCKS));
          previous.after(piece);
          fresh.add(piece);
          previous = piece;
        }
        fresh.add(chunk);
      } else if (count < CHUNK_BLOCKS / 4 && next && count + next.childElementCount <= 2 * CHUNK_BLOCKS) {
        next.prepend(...chunk.children);
        chunk.remove();
        fresh.add(next);
      } else if (!this.#drawn.has(chunk)) {
        fresh.add(chunk);
      }
    }
    markFresh([...fresh].filter((chunk) => chunk.parentNode === this.#root));
  }

  // Tables are numbered in order among the tables; a table whose number or selection changed has
  // its attribute and its cells' classes set in place.
  #numberTables(selection: TableSelection | null): void {
    let index = 0;
    for (const entry of this.#entries) {
      if (entry.block.type !== 'table') continue;
      if (entry.tableIndex !== index) {
        // A table just built (numbered -1) has no cell selected yet.
        const built = entry.tableIndex < 0;
        entry.tableIndex = index;
        entry.element.setAttribute('data-table-index', String(index));
        entry.selection = null;
        if (!built || selection?.tableIndex === index) this.#showSelection(entry, selection);
      } else if ((selection?.tableIndex === index ? selection : null) !== entry.selection) this.#showSelection(entry, selection);
      index += 1;
    }
  }

  #showSelection(entry: Entry, selection: TableSelection | null): void {
    const shown = selection?.tableIndex === entry.tableIndex ? selection : null;
    if (shown === null && entry.selection === null && !entry.element.querySelector('[data-selected="true"]')) return;
    entry.selection = shown;
    paintCells(entry.element, entry.tableIndex, shown);
  }
}

/** Sets the selection classes and flags of a drawn table's cells in place. */
export function paintCells(table: HTMLElement, tableIndex: number, shown: TableSelection | null): void {
  for (const cell of table.querySelectorAll<HTMLElement>('[data-section][data-col-index]')) {
    const section = cell.dataset.section === 'head' ? 'head' : 'body';
    const { className, selected } = cellClass(baseCellClass(section), shown, {
      tableIndex,
      section,
      row: Number(cell.dataset.rowIndex),
      col: Number(cell.dataset.colIndex)
    });
    if (cell.className !== className) cell.className = className;
    const flag = String(selected);
    if (cell.dataset.selected !== flag) cell.dataset.selected = flag;
  }
}

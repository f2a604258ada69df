// The preview's elements as the page builds and keeps them: the same markup the server renderer
// writes (which the contract tests read), the same elements after any run of edits as a fresh
// build, and the elements of untouched blocks — and a table's wrapper when only the selection
// changes — kept rather than rebuilt.
import { JSDOM } from 'jsdom';
import { render } from 'svelte/server';
import { describe, expect, it } from 'vitest';
import { parseBlocksFull, reparseBlocks } from '$lib/markdown/incremental';
import { randomNote, seededRandom } from '$lib/markdown/random-notes';
import type { TableSelection } from '$lib/markdown/table-selection';
import MarkdownPreview from './MarkdownPreview.svelte';
import { CHUNK_BLOCKS, CHUNK_CLASS } from './preview-chunks';
import { PreviewView } from './preview-view';

type Variant = 'default' | 'scribble';

const { document } = new JSDOM('').window;

// Markup without Svelte's comments and the page's chunks, texts merged and attributes in name order.
function canonical(html: string): string {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  const walker = document.createTreeWalker(holder, 128 /* comments */);
  const comments: Node[] = [];
  while (walker.nextNode()) comments.push(walker.currentNode);
  for (const comment of comments) comment.parentNode!.removeChild(comment);
  // The scribble variant's chunks only group the blocks.
  for (const chunk of holder.querySelectorAll(`.${CHUNK_CLASS}`)) chunk.replaceWith(...chunk.childNodes);
  holder.normalize();
  for (const element of holder.querySelectorAll('*')) {
    const attributes = [...element.attributes].map((attribute) => [attribute.name, attribute.value]).sort();
    for (const [name] of attributes) element.removeAttribute(name);
    for (const [name, value] of attributes) element.setAttribute(name, value);
  }
  return holder.innerHTML;
}

/** The blocks' elements in order, out of their chunks. */
function blockElements(root: HTMLElement): Element[] {
  return [...root.children].flatMap((child) => (child.classList.contains(CHUNK_CLASS) ? [...child.children] : [child]));
}

function previewRoot(variant: Variant): HTMLElement {
  const root = document.createElement('div');
  root.className = `md-preview md-preview--${variant}`;
  root.setAttribute('aria-label', 'Markdown preview');
  return root;
}

function built(source: string, variant: Variant, inkCount: number, tableSelection: TableSelection | null = null): HTMLElement {
  const root = previewRoot(variant);
  new PreviewView(root).update({
    parse: parseBlocksFull(source, { preserveBlankLines: variant === 'scribble' }),
    blank: source.trim() === '',
    emptyHint: 'Nothing to preview yet.',
    inkCount,
    variant,
    tableSelection
  });
  return root;
}

const selection = (change: Partial<TableSelection> = {}): TableSelection => ({
  tableIndex: 0,
  section: 'body',
  rowStart: 0,
  rowEnd: 1,
  colStart: 0,
  colEnd: 1,
  origin: 'cell',
  includeHeader: false,
  ...change
});

describe('the page\'s preview elements', () => {
  it.each<Variant>(['default', 'scribble'])('are what the server renderer writes (%s variant)', (variant) => {
    const random = seededRandom(variant === 'scribble' ? 11 : 12);
    for (let round = 0; round < 120; round += 1) {
      const source = randomNote(random);
      const tableSelection = round % 3 === 0 ? selection({ tableIndex: round % 2, includeHeader: round % 4 === 0 }) : null;
      const props = { source, variant, inkCount: round % 2 ? 8 : 4, tableSelection };
      expect(canonical(built(source, variant, props.inkCount, tableSelection).outerHTML), JSON.stringify(source)).toBe(
        canonical(render(MarkdownPreview, { props }).body)
      );
    }
  }, 60_000);

  it.each<Variant>(['default', 'scribble'])('match a fresh build after every random edit, untouched blocks kept (%s variant)', (variant) => {
    const random = seededRandom(variant === 'scribble' ? 21 : 22);
    const root = previewRoot(variant);
    const view = new PreviewView(root);
    let text = randomNote(random, 40);
    let parse = parseBlocksFull(text, { preserveBlankLines: variant === 'scribble' });
    const update = (tableSelection: TableSelection | null) =>
      view.update({ parse, blank: text.trim() === '', emptyHint: 'Nothing to preview yet.', inkCount: 4, variant, tableSelection });
    update(null);
    for (let step = 0; step < 100; step += 1) {
      const before = new Map(parse.blocks.map((scanned, index) => [scanned.block, blockElements(root)[index]]));
      const at = Math.floor(random() * (text.length + 1));
      const cut = Math.floor(random() * 12);
      const insert = random() < 0.5 ? randomNote(random, 3) : ['x', '\n', '|', '  ', '`', '#', '-'][Math.floor(random() * 7)];
      text = text.slice(0, at) + insert + text.slice(at + cut);
      parse = reparseBlocks(parse, text);
      const tableSelection = step % 5 === 0 ? selection({ tableIndex: step % 3 }) : null;
      update(tableSelection);
      expect(canonical(root.outerHTML), JSON.stringify(text)).toBe(canonical(built(text, variant, 4, tableSelection).outerHTML));
      if (text.trim() === '') continue;
      parse.blocks.forEach((scanned, index) => {
        const kept = before.get(scanned.block);
        if (kept) expect(blockElements(root)[index]).toBe(kept);
      });
    }
  }, 60_000);

  it.each<Variant>(['default', 'scribble'])('are what the server renderer writes for a long table and for blocks of one shape (%s variant)', (variant) => {
    // A table this long is made element by element; the repeated lines come from one kept shape.
    const rows = Array.from({ length: 60 }, (_, row) => `| r${row} **b** | ${row}/5 | #ember x |`);
    const lines = Array.from({ length: 30 }, (_, line) => `line ${line} with ==mark== and \`code\``);
    const source = ['| a | b | c |', '|---|:---:|--:|', ...rows, '', ...lines, '', ...rows.slice(0, 5).map((row) => row.replace('|', '')), ''].join('\n');
    const tableSelection = selection({ tableIndex: 0, rowStart: 10, rowEnd: 40, colEnd: 2 });
    const props = { source, variant, inkCount: 4, tableSelection };
    expect(canonical(built(source, variant, 4, tableSelection).outerHTML)).toBe(canonical(render(MarkdownPreview, { props }).body));
  });

  it('keep a long scribble note in chunks: none empty or oversized, every changed one fresh', () => {
    const random = seededRandom(31);
    const root = previewRoot('scribble');
    const view = new PreviewView(root);
    let text = Array.from({ length: 12 }, () => randomNote(random, 80)).join('\n');
    let parse = parseBlocksFull(text, { preserveBlankLines: true });
    const update = () => view.update({ parse, blank: text.trim() === '', emptyHint: '', inkCount: 4, variant: 'scribble', tableSelection: null });
    update();
    for (let step = 0; step < 80; step += 1) {
      const chunks = [...root.children];
      const held = new Map(chunks.map((chunk) => [chunk, [...chunk.children]]));
      for (const chunk of chunks) chunk.removeAttribute('data-fresh');
      // Typing, pasting a long run, and cutting a long run, anywhere.
      const at = Math.floor(random() * (text.length + 1));
      const kind = random();
      const cut = kind < 0.2 ? Math.floor(random() * 4000) : Math.floor(random() * 6);
      const insert = kind > 0.85 ? Array.from({ length: 4 }, () => randomNote(random, 80)).join('\n') : ['x', '\n', '|', '# ', '- '][step % 5];
      text = text.slice(0, at) + insert + text.slice(at + cut);
      parse = reparseBlocks(parse, text);
      update();
      expect(canonical(root.outerHTML)).toBe(canonical(built(text, 'scribble', 4).outerHTML));
      if (text.trim() === '') continue;
      expect(blockElements(root)).toHaveLength(parse.blocks.length);
      for (const chunk of root.children) {
        expect(chunk.classList.contains(CHUNK_CLASS)).toBe(true);
        expect(chunk.childElementCount).toBeGreaterThan(0);
        expect(chunk.childElementCount).toBeLessThanOrEqual(2 * CHUNK_BLOCKS);
        const before = held.get(chunk);
        const same = before !== undefined && before.length === chunk.childElementCount && before.every((block, index) => chunk.children[index] === block);
        if (!same) expect(chunk.hasAttribute('data-fresh'), `chunk at ${[...root.children].indexOf(chunk)} changed`).toBe(true);
      }
    }
  }, 60_000);

  it('keep a table\'s wrapper and rows when only the selection changes, with the classes of a fresh build', () => {
    const source = 'intro\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nx  y  z\n1  2  3';
    const parse = parseBlocksFull(source, { preserveBlankLines: true });
    const root = previewRoot('scribble');
    const view = new PreviewView(root);
    const show = (tableSelection: TableSelection | null) =>
      view.update({ parse, blank: false, emptyHint: '', inkCount: 4, variant: 'scribble', tableSelection });
    show(null);
    const wraps = [...root.querySelectorAll<HTMLElement>('.md-preview__table-wrap')];
    const rows = [...root.querySelectorAll('tr')];
    // What a layout pass may set on them after a render.
    for (const wrap of wraps) wrap.setAttribute('data-render-mode', 'raw');
    for (const change of [selection(), selection({ includeHeader: true }), selection({ tableIndex: 1, colEnd: 2 }), null]) {
      show(change);
      expect([...root.querySelectorAll('.md-preview__table-wrap')]).toEqual(wraps);
      expect([...root.querySelectorAll('tr')]).toEqual(rows);
      expect(wraps.map((wrap) => wrap.getAttribute('data-render-mode'))).toEqual(['raw', 'raw']);
      const fresh = built(source, 'scribble', 4, change);
      const cells = (element: Element) => [...element.querySelectorAll('th, td')].map((cell) => [cell.className, cell.getAttribute('data-selected')]);
      expect(cells(root)).toEqual(cells(fresh));
    }
  });

  it('renumber a table in place when a table is added above it', () => {
    const table = '| a | b |\n|---|---|\n| 1 | 2 |';
    const root = previewRoot('scribble');
    const view = new PreviewView(root);
    let parse = parseBlocksFull(`text\n\n${table}`, { preserveBlankLines: true });
    const show = () => view.update({ parse, blank: false, emptyHint: '', inkCount: 4, variant: 'scribble', tableSelection: selection({ tableIndex: 1 }) });
    show();
    const wrap = root.querySelector('.md-preview__table-wrap')!;
    expect(wrap.getAttribute('data-table-index')).toBe('0');
    expect(wrap.querySelectorAll('[data-selected="true"]')).toHaveLength(0);
    parse = reparseBlocks(parse, `${table}\n\ntext\n\n${table}`);
    show();
    const wraps = [...root.querySelectorAll('.md-preview__table-wrap')];
    expect(wraps[1]).toBe(wrap);
    expect(wraps.map((element) => element.getAttribute('data-table-index'))).toEqual(['0', '1']);
    expect(wrap.querySelectorAll('[data-selected="true"]')).toHaveLength(2);
  });

  it('show the hint for a blank text and the blocks again after it', () => {
    const root = previewRoot('scribble');
    const view = new PreviewView(root);
    const show = (source: string) =>
      view.update({ parse: parseBlocksFull(source, { preserveBlankLines: true }), blank: source.trim() === '', emptyHint: 'Only spaces.', inkCount: 4, variant: 'scribble', tableSelection: null });
    show('# a');
    show('  ');
    expect(root.innerHTML).toBe('<p class="md-preview__empty">Only spaces.</p>');
    show('b');
    expect(canonical(root.innerHTML)).toBe('<p class="md-preview__p">b</p>');
  });
});

// The elements of the markdown preview, built from the parse: one function per block and per inline
// run, writing a plan of each block (`PlanElement`: which constant element each node starts as, the
// attributes set on it after, and its texts). The page makes real elements from a plan
// (`pageElement`: clones of prepared elements whose texts go into text nodes, never markup); the
// server renderer writes the plan out as a plain tree (`treeOf`, escaped by Svelte). Nothing the
// user typed becomes markup.
//
// In the scribble variant every source line keeps exactly one row and every source character stays
// in the text: marker characters sit in hidden zero-width spans, fence lines and rules are rows.

import type { Align, MarkdownBlock } from '$lib/markdown/blocks';
import { parseInlineMarks, type InlineNode } from '$lib/markdown/inline';
import { selectedCellClasses, type CellPlace, type TableSelection } from '$lib/markdown/table-selection';
import { inlineRuns, inlineRunsOf, type InlineRun } from '$lib/markdown/text-segments';

export type PreviewVariant = 'default' | 'scribble';
export type TableBlock = Extract<MarkdownBlock, { type: 'table' }>;

/**
 * An element's tag, class, attributes and style properties: every element of the preview starts as
 * one of these constants, and only its texts and a few attributes (a cell's title, a selection)
 * are its own.
 */
export interface Preset {
  /** Tells presets apart in the key of a block's shape. */
  id: string;
  tag: string;
  className: string;
  attributes: readonly (readonly [string, string])[];
  style: readonly (readonly [string, string])[];
  /** The elements it holds from the start. */
  children: readonly Preset[];
}

let presetCount = 0;
function preset(
  tag: string,
  className = '',
  attributes: Preset['attributes'] = [],
  style: Preset['style'] = [],
  children: Preset['children'] = []
): Preset {
  return { id: (presetCount++).toString(36), tag, className, attributes, style, children };
}

export interface InlineOptions {
  variant: PreviewVariant;
  inkCount: number | undefined;
}

const MARKERS = { code: '`', strong: '**', em: '*', mark: '==' } as const;
const MARK_PRESETS = { strong: preset('strong'), em: preset('em'), mark: preset('mark', 'md-preview__mark') } as const;

const MARKER = preset('span', 'md-preview__md-marker', [['aria-hidden', 'true']]);
const CODE = preset('code');
const DATE = preset('span', 'scribble__smart-match');
const FENCE = preset('span', 'md-preview__fence');
const PARAGRAPH = preset('p', 'md-preview__p');
const BREAK = preset('br');
const BLANK = preset('p', 'md-preview__p md-preview__p--blank', [], [], [BREAK]);
const HEADINGS = [1, 2, 3, 4, 5, 6].map((level) => preset(`h${level}`, `md-preview__h md-preview__h--${level}`));
const LISTS = { ordered: preset('ol', 'md-preview__list'), bullet: preset('ul', 'md-preview__list') };
const ITEM = preset('li', 'md-preview__li');
const PRE = preset('pre', 'md-preview__pre');
const RULE = preset('hr', 'md-preview__hr');
const RULE_ROW = preset('div', 'md-preview__hr-row', [], [], [preset('hr', 'md-preview__hr', [['aria-hidden', 'true']])]);
const TABLE_WRAPS = {
  pipe: preset('div', 'md-preview__table-wrap', [['data-syntax', 'pipe']]),
  space: preset('div', 'md-preview__table-wrap', [['data-syntax', 'space']])
};
const TABLE_RAW = preset('pre', 'md-preview__table-raw');
const TABLE = preset('table', 'md-preview__table');
const TABLE_HEAD = preset('thead');
const TABLE_BODY = preset('tbody');

// An ink tag's span, one preset per swatch: a note's tags use the palette's few inks.
const INK_PRESETS = new Map<string, Preset>();
function inkPreset(color: string): Preset {
  let found = INK_PRESETS.get(color);
  if (!found) {
    if (INK_PRESETS.size > 256) INK_PRESETS.clear();
    INK_PRESETS.set(color, (found = preset('span', 'scribble__ink-match', [], [['--ink-mark', color]])));
  }
  return found;
}

function leaf(parent: PlanElement, kind: Preset, value: string): void {
  const element = made(kind);
  text(element, value);
  append(parent, element);
}

function marker(parent: PlanElement, value: string, variant: PreviewVariant): void {
  if (variant === 'scribble') leaf(parent, MARKER, value);
}

function runs(parent: PlanElement, list: readonly InlineRun[], variant: PreviewVariant): void {
  for (const run of list) {
    if (run.kind === 'text') text(parent, run.text);
    else if (run.kind === 'ink') leaf(parent, inkPreset(run.color), run.text);
    else if (run.kind === 'date') leaf(parent, DATE, run.text);
    else if (run.kind === 'code') {
      marker(parent, MARKERS.code, variant);
      leaf(parent, CODE, run.text);
      marker(parent, MARKERS.code, variant);
    } else {
      marker(parent, MARKERS[run.kind], variant);
      const mark = made(MARK_PRESETS[run.kind]);
      runs(mark, run.children, variant);
      append(parent, mark);
      marker(parent, MARKERS[run.kind], variant);
    }
  }
}

/** One line of text with its marks, ink tags and date phrases (a plain line stays one text). */
function inlineLine(parent: PlanElement, line: string, options: InlineOptions): void {
  const found = inlineRuns(line, options.inkCount);
  if (found) runs(parent, found, options.variant);
  else text(parent, line);
}

/** The elements and texts of one inline node already parsed, as a plain tree. */
export function inlineTree(node: InlineNode, options: InlineOptions): TreeNode[] {
  const holder = made(INLINE_HOLDER);
  runs(holder, inlineRunsOf([node], options.inkCount, new Date()), options.variant);
  return treeOf(holder).children;
}
const INLINE_HOLDER = preset('span');

// A fence line or a rule in the scribble variant: its backticks and asterisks hidden like every other
// marker (they take no width in the editor either), the rest of the line as faint text.
function fenceLine(parent: PlanElement, source: string): void {
  for (const piece of source.split(/([`*]+)/)) {
    if (piece === '') continue;
    if (piece[0] === '`' || piece[0] === '*') marker(parent, piece, 'scribble');
    else leaf(parent, FENCE, piece);
  }
}

// A table's source as typed, drawn when its cells cannot lie on their lines. The marks of its cells
// stay hidden as on every other line (in the editor they take no width), the rest is one text as
// far as no mark splits it.
function rawTable(parent: PlanElement, source: string): void {
  const raw = made(TABLE_RAW);
  source.split('\n').forEach((line, index) => {
    if (index > 0) plainText(raw, '\n');
    rawMarks(raw, parseInlineMarks(line));
  });
  append(parent, raw);
}

function rawMarks(parent: PlanElement, nodes: readonly InlineNode[]): void {
  for (const node of nodes) {
    if (node.type === 'text') plainText(parent, node.text);
    else if (node.type === 'code') {
      marker(parent, MARKERS.code, 'scribble');
      plainText(parent, node.text);
      marker(parent, MARKERS.code, 'scribble');
    } else {
      marker(parent, MARKERS[node.type], 'scribble');
      const mark = made(MARK_PRESETS[node.type]);
      rawMarks(mark, node.children);
      append(parent, mark);
      marker(parent, MARKERS[node.type], 'scribble');
    }
  }
}

/** A table cell's class and whether it is selected. */
export function cellClass(base: string, selection: TableSelection | null, place: CellPlace): { className: string; selected: boolean } {
  const classes = selection ? selectedCellClasses(selection, place) : [];
  return { className: classes.length ? `${base} ${classes.join(' ')}` : base, selected: classes.length > 0 };
}

const HEAD_CELL = 'md-preview__th';
const BODY_CELL = 'md-preview__td';

/** The class a cell element has without any selection. */
export function baseCellClass(section: 'head' | 'body'): string {
  return section === 'head' ? HEAD_CELL : BODY_CELL;
}

// A table row as it starts, before its cells get their texts: every cell with its section, the
// selection flag (set to "true" on a selected cell), its row and column and its alignment. One
// preset per section, column alignments and row number, made as needed (tables of one note tend
// to share their columns), so a row is one clone.
const ROW_PRESETS = new Map<string, Preset[]>();
function rowPresets(section: 'head' | 'body', align: readonly Align[], cells: number): Preset[] {
  let key = section;
  for (let col = 0; col < cells; col += 1) key += ` ${align[col] ?? 'left'}`;
  let rows = ROW_PRESETS.get(key);
  if (!rows) {
    if (ROW_PRESETS.size > 64) ROW_PRESETS.clear();
    ROW_PRESETS.set(key, (rows = []));
  }
  return rows;
}
function rowPreset(rows: Preset[], section: 'head' | 'body', align: readonly Align[], cells: number, row: number): Preset {
  return (rows[row] ??= preset(
    'tr',
    '',
    [],
    [],
    Array.from({ length: cells }, (_, col) =>
      preset(
        section === 'head' ? 'th' : 'td',
        baseCellClass(section),
        [['data-section', section], ['data-selected', 'false'], ['data-row-index', String(row)], ['data-col-index', String(col)]],
        [['text-align', align[col] ?? 'left']]
      )
    )
  ));
}

export interface TableContext {
  tableIndex: number;
  /** The table's source lines, shown first (hidden by the style sheet) in the scribble variant. */
  raw: string | null;
  selection: TableSelection | null;
}

function table(block: TableBlock, context: TableContext, options: InlineOptions): PlanElement {
  const { tableIndex } = context;
  const selection = context.selection?.tableIndex === tableIndex ? context.selection : null;
  const wrap = made(TABLE_WRAPS[block.syntax]);
  // The page numbers its tables itself once they are placed (`tableIndex` is -1 then).
  if (tableIndex >= 0) attribute(wrap, 'data-table-index', String(tableIndex));
  if (context.raw !== null) rawTable(wrap, context.raw);
  // The presets of rows as long as the header (most rows are), and of any other length as needed.
  const headRows = rowPresets('head', block.align, block.header.length);
  const bodyRows = rowPresets('body', block.align, block.header.length);
  const row = (section: 'head' | 'body', rowIndex: number, texts: readonly string[]) => {
    const cells = texts.length;
    const rows = cells === block.header.length ? (section === 'head' ? headRows : bodyRows) : rowPresets(section, block.align, cells);
    const element = made(rowPreset(rows, section, block.align, cells, rowIndex));
    (element.children as PlanElement[]).forEach((cell, col) => {
      if (selection) {
        const { className, selected } = cellClass(baseCellClass(section), selection, { tableIndex, section, row: rowIndex, col });
        if (selected) {
          attribute(cell, 'class', className);
          attribute(cell, 'data-selected', 'true');
        }
      }
      attribute(cell, 'title', texts[col]);
      inlineLine(cell, texts[col], options);
    });
    return element;
  };
  const grid = made(TABLE);
  const head = made(TABLE_HEAD);
  append(head, row('head', 0, block.header));
  append(grid, head);
  const body = made(TABLE_BODY);
  for (let rowIndex = 0; rowIndex < block.rows.length; rowIndex += 1) append(body, row('body', rowIndex, block.rows[rowIndex]));
  append(grid, body);
  append(wrap, grid);
  return wrap;
}

/** The one element of a block (`context` is used by table blocks only). */
export function blockElement(block: MarkdownBlock, context: TableContext, options: InlineOptions): PlanElement {
  const { variant } = options;
  switch (block.type) {
    case 'paragraph': {
      const p = made(PARAGRAPH);
      for (let index = 0; index < block.lines.length; index += 1) {
        if (index > 0) append(p, made(BREAK));
        inlineLine(p, block.lines[index], options);
      }
      return p;
    }
    case 'blank':
      return made(BLANK);
    case 'heading': {
      const heading = made(HEADINGS[block.level - 1]);
      marker(heading, block.marker, variant);
      inlineLine(heading, block.content, options);
      return heading;
    }
    case 'list': {
      const list = made(block.ordered ? LISTS.ordered : LISTS.bullet);
      for (let index = 0; index < block.items.length; index += 1) {
        const li = made(ITEM);
        marker(li, block.markers[index], variant);
        inlineLine(li, block.items[index], options);
        append(list, li);
      }
      return list;
    }
    case 'table':
      return table(block, context, options);
    case 'code': {
      const pre = made(PRE);
      if (block.language !== null) attribute(pre, 'data-lang', block.language);
      const code = made(CODE);
      if (variant === 'scribble') {
        fenceLine(code, block.fence.open);
        if (block.lines.length > 0) text(code, `\n${block.lines.join('\n')}`);
        if (block.fence.close !== null) {
          text(code, '\n');
          fenceLine(code, block.fence.close);
        }
      } else text(code, block.lines.join('\n'));
      append(pre, code);
      return pre;
    }
    case 'hr': {
      if (variant !== 'scribble') return made(RULE);
      const row = made(RULE_ROW);
      fenceLine(row, block.source);
      return row;
    }
  }
}

// ----- plans, and what is made of them

/** An element to be made: its preset, the attributes set after, its children (texts are strings). */
export interface PlanElement {
  preset: Preset;
  set: [string, string][] | null;
  children: PlanNode[];
}
export type PlanNode = string | PlanElement;

/** A new element made from a preset, with the preset's own children. */
function made(preset: Preset): PlanElement {
  return { preset, set: null, children: preset.children.map(made) };
}

function attribute(element: PlanElement, name: string, value: string): void {
  (element.set ??= []).push([name, value]);
}

/** Adds a text after the element's children (nothing for an empty text). */
function text(parent: PlanElement, value: string): void {
  if (value !== '') parent.children.push(value);
}

/** Adds a text after the element's children, joined to a text that ends them. */
function plainText(parent: PlanElement, value: string): void {
  const last = parent.children.length - 1;
  if (typeof parent.children[last] === 'string') parent.children[last] += value;
  else text(parent, value);
}

function append(parent: PlanElement, child: PlanElement): void {
  parent.children.push(child);
}

export interface TreeElement {
  tag: string;
  attributes: Record<string, string>;
  children: TreeNode[];
}
export type TreeNode = string | TreeElement;

/** The plain tree of a plan, for the server renderer, which writes it out with its text escaped. */
export function treeOf(plan: PlanElement): TreeElement {
  const { preset } = plan;
  const attributes: Record<string, string> = preset.className ? { class: preset.className } : {};
  for (const [name, value] of preset.attributes) attributes[name] = value;
  if (preset.style.length) attributes.style = preset.style.map(([property, value]) => `${property}: ${value};`).join(' ');
  for (const [name, value] of plan.set ?? []) attributes[name] = value;
  return { tag: preset.tag, attributes, children: plan.children.map((child) => (typeof child === 'string' ? child : treeOf(child))) };
}

// The page's elements. A block is made as a deep clone of a prepared element of the same shape —
// the same presets in the same places, texts left empty — and its texts and own attributes are
// then set on the clone: one native clone instead of a call per element, attribute and text.
// Blocks of a note share few shapes (a plain line, a dated line, a table of three columns). A
// large block (a long table) is rarely repeated: it is made directly, so the kept shapes stay
// small.

const SHAPE_LIMIT = 500;
const LARGEST_KEPT_SHAPE = 256; // nodes

interface Made {
  /** A prepared element for each shape seen. */
  shapes: Map<string, HTMLElement>;
  /** One element of each preset, cloned shallowly where a block is made directly. */
  presets: WeakMap<Preset, HTMLElement>;
}
const madeIn = new WeakMap<Document, Made>();

/** The shape of a plan: its presets and where its texts are; `size.nodes` counts its nodes. */
function shapeKey(plan: PlanElement, size: { nodes: number }): string {
  size.nodes += 1;
  let key = plan.preset.id;
  if (plan.children.length === 0) return key;
  key += '(';
  for (const child of plan.children) {
    if (typeof child === 'string') {
      size.nodes += 1;
      key += '.';
    } else key += `${shapeKey(child, size)},`;
  }
  return `${key})`;
}

function presetElement(document: Document, made: Made, preset: Preset): HTMLElement {
  let element = made.presets.get(preset);
  if (!element) {
    element = document.createElement(preset.tag);
    if (preset.className) element.className = preset.className;
    for (const [name, value] of preset.attributes) element.setAttribute(name, value);
    for (const [property, value] of preset.style) element.style.setProperty(property, value);
    made.presets.set(preset, element);
  }
  return element.cloneNode(false) as HTMLElement;
}

// The element of a plan with its texts empty and without its own attributes.
function prepare(document: Document, made: Made, plan: PlanElement): HTMLElement {
  const element = presetElement(document, made, plan.preset);
  for (const child of plan.children) element.appendChild(typeof child === 'string' ? document.createTextNode('') : prepare(document, made, child));
  return element;
}

function fill(element: Element, plan: PlanElement): void {
  if (plan.set) for (const [name, value] of plan.set) element.setAttribute(name, value);
  let node = element.firstChild;
  for (const child of plan.children) {
    if (typeof child === 'string') (node as Text).data = child;
    else fill(node as Element, child);
    node = node!.nextSibling;
  }
}

/** The element of a plan in `document`. */
export function pageElement(document: Document, plan: PlanElement): HTMLElement {
  let made = madeIn.get(document);
  if (!made) madeIn.set(document, (made = { shapes: new Map(), presets: new WeakMap() }));
  const size = { nodes: 0 };
  const key = shapeKey(plan, size);
  let prepared = made.shapes.get(key);
  if (!prepared && size.nodes <= LARGEST_KEPT_SHAPE) {
    if (made.shapes.size >= SHAPE_LIMIT) made.shapes.clear();
    made.shapes.set(key, (prepared = prepare(document, made, plan)));
  }
  const element = prepared ? (prepared.cloneNode(true) as HTMLElement) : prepare(document, made, plan);
  fill(element, plan);
  return element;
}

// The elements of the markdown preview, built from the parse: one function per block and per inline
// run, written once against a small element sink so that the same code builds real elements in the
// page (`domSink`: createElement and text nodes, never markup) and a plain tree that the server
// renderer writes out (`treeSink`, escaped by Svelte). Nothing the user typed becomes markup.
//
// In the scribble variant every source line keeps exactly one row and every source character stays
// in the text: marker characters sit in hidden zero-width spans, fence lines and rules are rows.

import type { MarkdownBlock } from '$lib/markdown/blocks';
import type { InlineNode } from '$lib/markdown/inline';
import { selectedCellClasses, type CellPlace, type TableSelection } from '$lib/markdown/table-selection';
import { inlineRuns, inlineRunsOf, type InlineRun } from '$lib/markdown/text-segments';

export type PreviewVariant = 'default' | 'scribble';
export type TableBlock = Extract<MarkdownBlock, { type: 'table' }>;

/**
 * Attributes and style properties many elements share (a table cell of one section and alignment,
 * a marker span). A constant: the page's sink makes one element with them and clones it.
 */
export interface Preset {
  tag: string;
  className: string;
  attributes: readonly (readonly [string, string])[];
  style: readonly (readonly [string, string])[];
}

/** Where elements are made: the page's document, or a plain tree for the server renderer. */
export interface ElementSink<E> {
  element(tag: string, className?: string): E;
  /** An element with the preset's tag, class, attributes and style. */
  preset(preset: Preset): E;
  attribute(element: E, name: string, value: string): void;
  style(element: E, property: string, value: string): void;
  text(parent: E, text: string): void;
  append(parent: E, child: E): void;
}

export interface InlineOptions {
  variant: PreviewVariant;
  inkCount: number | undefined;
}

const MARKERS = { code: '`', strong: '**', em: '*', mark: '==' } as const;
const MARK_TAGS = { strong: 'strong', em: 'em', mark: 'mark' } as const;

const MARKER: Preset = { tag: 'span', className: 'md-preview__md-marker', attributes: [['aria-hidden', 'true']], style: [] };
const SCRIBBLE_RULE: Preset = { tag: 'hr', className: 'md-preview__hr', attributes: [['aria-hidden', 'true']], style: [] };

function marker<E>(sink: ElementSink<E>, parent: E, text: string, variant: PreviewVariant): void {
  if (variant !== 'scribble') return;
  const span = sink.preset(MARKER);
  sink.text(span, text);
  sink.append(parent, span);
}

function runs<E>(sink: ElementSink<E>, parent: E, list: readonly InlineRun[], variant: PreviewVariant): void {
  for (const run of list) {
    if (run.kind === 'text') sink.text(parent, run.text);
    else if (run.kind === 'ink') {
      const span = sink.element('span', 'scribble__ink-match');
      sink.style(span, '--ink-mark', run.color);
      sink.text(span, run.text);
      sink.append(parent, span);
    } else if (run.kind === 'date') {
      const span = sink.element('span', 'scribble__smart-match');
      sink.text(span, run.text);
      sink.append(parent, span);
    } else if (run.kind === 'code') {
      marker(sink, parent, MARKERS.code, variant);
      const code = sink.element('code');
      sink.text(code, run.text);
      sink.append(parent, code);
      marker(sink, parent, MARKERS.code, variant);
    } else {
      marker(sink, parent, MARKERS[run.kind], variant);
      const mark = sink.element(MARK_TAGS[run.kind], run.kind === 'mark' ? 'md-preview__mark' : undefined);
      runs(sink, mark, run.children, variant);
      sink.append(parent, mark);
      marker(sink, parent, MARKERS[run.kind], variant);
    }
  }
}

/** One line of text with its marks, ink tags and date phrases (a plain line stays one text). */
export function inlineLine<E>(sink: ElementSink<E>, parent: E, text: string, options: InlineOptions): void {
  const found = inlineRuns(text, options.inkCount);
  if (found) runs(sink, parent, found, options.variant);
  else sink.text(parent, text);
}

/** One inline node already parsed. */
export function inlineNode<E>(sink: ElementSink<E>, parent: E, node: InlineNode, options: InlineOptions): void {
  runs(sink, parent, inlineRunsOf([node], options.inkCount, new Date()), options.variant);
}

// A fence line in the scribble variant: its backticks hidden like every other marker (they take no
// width in the editor either), the rest of the line as faint text.
function fenceLine<E>(sink: ElementSink<E>, parent: E, source: string): void {
  for (const piece of source.split(/(`+)/)) {
    if (piece.startsWith('`')) marker(sink, parent, piece, 'scribble');
    else if (piece !== '') {
      const span = sink.element('span', 'md-preview__fence');
      sink.text(span, piece);
      sink.append(parent, span);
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

// What every cell of a section and alignment shares: its section, the selection flag (set to
// "true" on a selected cell) and its alignment.
function cellPreset(section: 'head' | 'body', align: string): Preset {
  return {
    tag: section === 'head' ? 'th' : 'td',
    className: baseCellClass(section),
    attributes: [['data-section', section], ['data-selected', 'false']],
    style: [['text-align', align]]
  };
}
const CELL_PRESETS = Object.fromEntries(
  (['head', 'body'] as const).map((section) => [
    section,
    { left: cellPreset(section, 'left'), center: cellPreset(section, 'center'), right: cellPreset(section, 'right') }
  ])
) as Record<'head' | 'body', Record<'left' | 'center' | 'right', Preset>>;

export interface TableContext {
  tableIndex: number;
  /** The table's source lines, shown first (hidden by the style sheet) in the scribble variant. */
  raw: string | null;
  selection: TableSelection | null;
}

function table<E>(sink: ElementSink<E>, block: TableBlock, context: TableContext, options: InlineOptions): E {
  const { tableIndex } = context;
  const selection = context.selection?.tableIndex === tableIndex ? context.selection : null;
  const wrap = sink.element('div', 'md-preview__table-wrap');
  sink.attribute(wrap, 'data-syntax', block.syntax);
  sink.attribute(wrap, 'data-table-index', String(tableIndex));
  if (context.raw !== null) {
    const raw = sink.element('pre', 'md-preview__table-raw');
    sink.text(raw, context.raw);
    sink.append(wrap, raw);
  }
  const cell = (row: E, section: 'head' | 'body', rowIndex: number, col: number, text: string) => {
    const { className, selected } = cellClass(baseCellClass(section), selection, { tableIndex, section, row: rowIndex, col });
    const element = sink.preset(CELL_PRESETS[section][block.align[col] ?? 'left']);
    if (selected) sink.attribute(element, 'class', className);
    sink.attribute(element, 'data-row-index', String(rowIndex));
    sink.attribute(element, 'data-col-index', String(col));
    if (selected) sink.attribute(element, 'data-selected', 'true');
    sink.attribute(element, 'title', text);
    inlineLine(sink, element, text, options);
    sink.append(row, element);
  };
  const grid = sink.element('table', 'md-preview__table');
  const head = sink.element('thead');
  const headRow = sink.element('tr');
  block.header.forEach((text, col) => cell(headRow, 'head', 0, col, text));
  sink.append(head, headRow);
  sink.append(grid, head);
  const body = sink.element('tbody');
  block.rows.forEach((cells, rowIndex) => {
    const row = sink.element('tr');
    cells.forEach((text, col) => cell(row, 'body', rowIndex, col, text));
    sink.append(body, row);
  });
  sink.append(grid, body);
  sink.append(wrap, grid);
  return wrap;
}

/** The one element of a block (`context` is used by table blocks only). */
export function blockElement<E>(sink: ElementSink<E>, block: MarkdownBlock, context: TableContext, options: InlineOptions): E {
  const { variant } = options;
  switch (block.type) {
    case 'paragraph': {
      const p = sink.element('p', 'md-preview__p');
      block.lines.forEach((line, index) => {
        if (index > 0) sink.append(p, sink.element('br'));
        inlineLine(sink, p, line, options);
      });
      return p;
    }
    case 'blank': {
      const p = sink.element('p', 'md-preview__p md-preview__p--blank');
      sink.append(p, sink.element('br'));
      return p;
    }
    case 'heading': {
      const heading = sink.element(`h${block.level}`, `md-preview__h md-preview__h--${block.level}`);
      marker(sink, heading, block.marker, variant);
      inlineLine(sink, heading, block.content, options);
      return heading;
    }
    case 'list': {
      const list = sink.element(block.ordered ? 'ol' : 'ul', 'md-preview__list');
      block.items.forEach((item, index) => {
        const li = sink.element('li', 'md-preview__li');
        marker(sink, li, block.markers[index], variant);
        inlineLine(sink, li, item, options);
        sink.append(list, li);
      });
      return list;
    }
    case 'table':
      return table(sink, block, context, options);
    case 'code': {
      const pre = sink.element('pre', 'md-preview__pre');
      if (block.language !== null) sink.attribute(pre, 'data-lang', block.language);
      const code = sink.element('code');
      if (variant === 'scribble') {
        fenceLine(sink, code, block.fence.open);
        for (const line of block.lines) sink.text(code, `\n${line}`);
        if (block.fence.close !== null) {
          sink.text(code, '\n');
          fenceLine(sink, code, block.fence.close);
        }
      } else sink.text(code, block.lines.join('\n'));
      sink.append(pre, code);
      return pre;
    }
    case 'hr': {
      if (variant !== 'scribble') return sink.element('hr', 'md-preview__hr');
      const row = sink.element('div', 'md-preview__hr-row');
      const rule = sink.preset(SCRIBBLE_RULE);
      sink.append(row, rule);
      const text = sink.element('span', 'md-preview__fence');
      sink.text(text, block.source);
      sink.append(row, text);
      return row;
    }
  }
}

// ----- the two sinks

/**
 * Real elements of `document`; text only ever goes into text nodes. An element with a preset is a
 * shallow clone of one made the first time (cheaper than setting its attributes and parsing its
 * style each time).
 */
export function domSink(document: Document): ElementSink<HTMLElement> {
  const made = new Map<Preset, HTMLElement>();
  return {
    preset(preset) {
      let first = made.get(preset);
      if (!first) {
        first = document.createElement(preset.tag);
        first.className = preset.className;
        for (const [name, value] of preset.attributes) first.setAttribute(name, value);
        for (const [property, value] of preset.style) first.style.setProperty(property, value);
        made.set(preset, first);
      }
      return first.cloneNode(false) as HTMLElement;
    },
    element(tag, className) {
      const element = document.createElement(tag);
      if (className) element.className = className;
      return element;
    },
    attribute: (element, name, value) => element.setAttribute(name, value),
    style: (element, property, value) => element.style.setProperty(property, value),
    text(parent, text) {
      if (text !== '') parent.appendChild(document.createTextNode(text));
    },
    append: (parent, child) => void parent.appendChild(child)
  };
}

export interface TreeElement {
  tag: string;
  attributes: Record<string, string>;
  children: TreeNode[];
}
export type TreeNode = string | TreeElement;

/** Plain objects for the server renderer, which writes them out with their text escaped. */
export const treeSink: ElementSink<TreeElement> = {
  element(tag, className) {
    const attributes: Record<string, string> = className ? { class: className } : {};
    return { tag, attributes, children: [] };
  },
  preset(preset) {
    const element = treeSink.element(preset.tag, preset.className);
    for (const [name, value] of preset.attributes) treeSink.attribute(element, name, value);
    for (const [property, value] of preset.style) treeSink.style(element, property, value);
    return element;
  },
  attribute(element, name, value) {
    element.attributes[name] = value;
  },
  style(element, property, value) {
    const before = element.attributes.style;
    element.attributes.style = `${before ? `${before} ` : ''}${property}: ${value};`;
  },
  text(parent, text) {
    if (text !== '') parent.children.push(text);
  },
  append(parent, child) {
    parent.children.push(child);
  }
};

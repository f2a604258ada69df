// Sizing the rendered tables of the notes pad so they take exactly the height their source lines
// take in the text area above them: each table row is as tall as its source line(s) wrap to, and a
// table whose rendered rows cannot match its source (a space table, or a source much taller than
// the rows) is drawn "raw" — its source text as typed, with the cells laid invisibly over it for
// hit-testing and selection. Runs as part of the pad's layout pass; its cost follows the tables that
// changed, not the page: a wrapper sized before with the same selection, type and width is not
// measured again (reading its box would lay out every table, on screen or not), and wrapped
// heights are cached per text, type and width.

export type TableSyntax = 'pipe' | 'space';

/** The source of one rendered row: all its lines, and the first of them (the one the row starts on). */
export interface RowSource {
  text: string;
  firstLine: string;
}

/**
 * The source lines of each rendered row, header first: a pipe table's header row covers its header
 * and alignment lines, a space table's its first line; every body row is its own line.
 */
export function tableRowSources(source: string, syntax: TableSyntax): RowSource[] {
  const lines = source.split(/\r\n|\r|\n/);
  const headerLines = syntax === 'pipe' ? Math.min(2, lines.length) : 1;
  const header = { text: lines.slice(0, headerLines).join('\n'), firstLine: lines[0] };
  return [header, ...lines.slice(headerLines).map((line) => ({ text: line, firstLine: line }))];
}

/** A measured height as a whole number of line heights, at least one. */
export function wholeLines(height: number, lineHeight: number): number {
  return Math.max(1, Math.round(height / lineHeight)) * lineHeight;
}

/** A row's height: the larger of the line height and its source's wrapped height, to 0.01 px. */
export function rowHeight(lineHeight: number, wrapped: number): number {
  return Math.round(Math.max(lineHeight, wrapped) * 100) / 100;
}

/** Whether a row's first source line wraps onto more than one line of the text area. */
export function firstLineWraps(firstLineHeight: number, lineHeight: number): boolean {
  return firstLineHeight > lineHeight * 1.5;
}

export interface TableFit {
  raw: boolean;
  /** The wrapper's minimum height, to 0.01 px rounded down. */
  minHeight: number;
}

/**
 * How a table is drawn: a space table always, and any table whose source is taller than its
 * rendered rows by more than the larger of 8 px and 0.4 line heights, is drawn raw with the smaller
 * of both heights as its minimum (the raw text itself then gives the source height); otherwise the
 * rendered table, its height the minimum. The minimum never exceeds the height it comes from.
 */
export function fitTable(syntax: TableSyntax, renderedHeight: number, sourceHeight: number, lineHeight: number): TableFit {
  const raw = syntax === 'space' || sourceHeight - renderedHeight > Math.max(8, 0.4 * lineHeight);
  const height = raw ? Math.min(renderedHeight, sourceHeight) : renderedHeight;
  // Layout heights come in fractions of a pixel, and a line height often is one (25.5 px): a height
  // rounded up would add that fraction below every table, and far down a page with many tables the
  // drawn text would stand lines off its twin. Rounded down, the rows themselves keep the height.
  return { raw, minHeight: Math.floor(height * 100 + 1e-6) / 100 };
}

const MIRRORED = [
  'fontFamily',
  'fontSize',
  'fontWeight',
  'fontStyle',
  'fontStretch',
  'fontVariantLigatures',
  'fontFeatureSettings',
  'fontVariationSettings',
  'letterSpacing',
  'wordSpacing',
  'lineHeight',
  'textTransform',
  'textIndent',
  'tabSize',
  'whiteSpace',
  'overflowWrap',
  'wordBreak'
] as const;

const CACHE_LIMIT = 4000;
const TABLE_WRAP = 'md-preview__table-wrap';
const RAW_SOURCE = 'md-preview__table-raw';

function setVariable(element: HTMLElement, name: string, value: string): boolean {
  if (element.style.getPropertyValue(name) === value) return false;
  element.style.setProperty(name, value);
  return true;
}

function setAttribute(element: HTMLElement, name: string, value: string | null): boolean {
  if (element.getAttribute(name) === value) return false;
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
  return true;
}

interface Measured {
  wrap: HTMLElement;
  table: HTMLTableElement;
  syntax: TableSyntax;
  rows: { element: HTMLElement; height: number; wraps: boolean }[];
  sourceHeight: number;
}

/**
 * The table pass: measures every rendered table that carries its raw source through a hidden
 * mirror with the text area's type and content width, then writes each row's
 * `--md-preview-row-height` and `data-raw-wrap`, and each wrapper's `data-render-mode` and
 * `--md-preview-table-min-height`. All reads of a step happen before its writes.
 */
export class TableSizer {
  readonly #mirror: HTMLElement;
  readonly #heights = new Map<string, number>();
  #typeKey = '';
  /** Per wrapper, what it was last sized for: its selection, with the type. */
  #sized = new WeakMap<HTMLElement, string>();

  constructor(mirror: HTMLElement) {
    this.#mirror = mirror;
  }

  /**
   * Sizes the tables under `layer` that changed since they were last sized; true when any size or
   * mode changed. `selection` names the selected cells (their marks may change a table's height).
   */
  size(layer: HTMLElement, textarea: HTMLTextAreaElement, lineHeight: number, selection: { tableIndex: number; key: string } | null = null): boolean {
    const wraps = layer.getElementsByClassName(TABLE_WRAP);
    if (wraps.length === 0 || !(lineHeight > 0)) return false;
    this.#copyType(textarea, lineHeight);

    const measured: Measured[] = [];
    for (const wrap of Array.from(wraps) as HTMLElement[]) {
      // A table whose source changed is a new wrapper (the preview rebuilds a changed block).
      const selected = selection !== null && wrap.dataset.tableIndex === String(selection.tableIndex) ? selection.key : '';
      const key = `${this.#typeKey}\n${selected}`;
      if (this.#sized.get(wrap) === key) continue;
      const raw = wrap.querySelector(`:scope > .${RAW_SOURCE}`);
      const table = wrap.querySelector<HTMLTableElement>(':scope > table');
      if (!raw || !table) continue;
      this.#sized.set(wrap, key);
      const source = raw.textContent ?? '';
      const syntax: TableSyntax = wrap.dataset.syntax === 'space' ? 'space' : 'pipe';
      const sources = tableRowSources(source, syntax);
      const elements = table.rows;
      const rows: Measured['rows'] = [];
      for (let index = 0; index < Math.min(sources.length, elements.length); index += 1) {
        const wrapped = this.#wrapped(sources[index].text, lineHeight);
        const first = sources[index].firstLine === sources[index].text ? wrapped : this.#wrapped(sources[index].firstLine, lineHeight);
        rows.push({ element: elements[index], height: rowHeight(lineHeight, wrapped), wraps: firstLineWraps(first, lineHeight) });
      }
      measured.push({ wrap, table, syntax, rows, sourceHeight: this.#wrapped(source, lineHeight) });
    }

    let changed = false;
    for (const { rows } of measured) {
      for (const row of rows) {
        changed = setVariable(row.element, '--md-preview-row-height', `${row.height}px`) || changed;
        changed = setAttribute(row.element, 'data-raw-wrap', row.wraps ? 'true' : null) || changed;
      }
    }
    // The rows are as tall in both modes, so the table's own box is its rendered height either way.
    const rendered = measured.map(({ table }) => table.getBoundingClientRect().height);
    measured.forEach(({ wrap, syntax, sourceHeight }, index) => {
      const fit = fitTable(syntax, rendered[index], sourceHeight, lineHeight);
      changed = setAttribute(wrap, 'data-render-mode', fit.raw ? 'raw' : null) || changed;
      changed = setVariable(wrap, '--md-preview-table-min-height', `${fit.minHeight}px`) || changed;
    });
    return changed;
  }

  /** Measures every table again at the next sizing (the type's letters changed, say a font loaded). */
  forget(): void {
    this.#typeKey = '';
  }

  // The mirror takes the text area's type and content width; a change of either forgets the heights.
  #copyType(textarea: HTMLTextAreaElement, lineHeight: number): void {
    const computed = getComputedStyle(textarea);
    const content = textarea.clientWidth - (parseFloat(computed.paddingLeft) || 0) - (parseFloat(computed.paddingRight) || 0);
    const width = `${Math.max(1, content)}px`;
    const values = MIRRORED.map((property) => computed[property]);
    const key = [...values, width, lineHeight].join('|');
    if (key === this.#typeKey) return;
    this.#typeKey = key;
    this.#heights.clear();
    this.#sized = new WeakMap();
    MIRRORED.forEach((property, index) => (this.#mirror.style[property] = values[index]));
    this.#mirror.style.width = width;
  }

  #wrapped(text: string, lineHeight: number): number {
    const known = this.#heights.get(text);
    if (known !== undefined) return known;
    this.#mirror.textContent = text;
    const height = wholeLines(this.#mirror.getBoundingClientRect().height, lineHeight);
    if (this.#heights.size >= CACHE_LIMIT) this.#heights.clear();
    this.#heights.set(text, height);
    return height;
  }
}

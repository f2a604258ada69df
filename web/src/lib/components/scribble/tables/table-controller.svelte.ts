// Tables of the scribble pad edited like a small spreadsheet over the pad's text area and its
// rendered layer: cells are hit-tested on the rendered tables, selected by dragging, edited in an
// overlay input, rows added and deleted, and cells promoted to a task. The page stays plain text;
// every edit goes through `setText`. The pad calls the entry points below before its own handling
// and mounts `ScribbleTableOverlay` with this controller.
//
// States: idle (no selection, no editor) → cells selected (mouse or keys) → editing one cell (the
// editor open, with or without a selection) → idle. The row menu opens only over a body row.

import { locateTables, normalizeSpaceTable, type LocatedTable } from '$lib/markdown/tables';
import type { TableSelection } from '$lib/markdown/table-selection';
import { showToast } from '$lib/services/toast';
import { NO_CELL_MESSAGE, promoteFromTextArea, promoteTableCells } from '$lib/scribble/promotion';
import { tick } from 'svelte';
import { isRaw, paintRawSelection, rawCellRect } from './raw-cells';
import {
  addRowBelow,
  caretForOffset,
  cellRange,
  cleanWithCaret,
  clearCells,
  deleteRow,
  dragSelection,
  enterTarget,
  hitTest,
  replaceRange,
  singleCell,
  tabTarget,
  type CellAddress,
  type Rect,
  type RenderedCell,
  type RenderedTable
} from './table-text';

export interface ScribbleTableHost {
  textarea: () => HTMLTextAreaElement | null | undefined;
  /** The box that scrolls the pad's text (a drag near its edges scrolls it). */
  scroller: () => HTMLElement | null | undefined;
  preview: () => HTMLElement | null | undefined;
  text: () => string;
  /** The text area's selection in offsets of the whole text. */
  selection: () => { start: number; end: number };
  setText: (text: string, caret?: number) => void;
}

export type ClickMode = 'point' | 'start' | 'end';

export interface CellEditor extends CellAddress {
  start: number;
  end: number;
  clickMode: ClickMode;
  clickOffset: number;
  /** The cell's box in the viewport; the overlay places the input on it. */
  rect: Rect;
}

const EDGE_BAND_PX = 32;
const EDGE_STEP_PX = 22;
const DRAG_THRESHOLD_PX = 4;

const isCommand = (event: KeyboardEvent | MouseEvent) => event.metaKey || event.ctrlKey;

export class ScribbleTableController {
  selection = $state<TableSelection | null>(null);
  editor = $state<CellEditor | null>(null);
  value = $state('');
  menuOpen = $state(false);
  /** The handle's place in the viewport (its right edge 10 px before the cell, centred on it). */
  handle = $state<{ left: number; top: number } | null>(null);
  #drag: { start: RenderedCell; moved: boolean; x: number; y: number; tableRect: Rect } | null = null;
  #swallowClick = false;
  #input: HTMLInputElement | null = null;

  constructor(private readonly host: ScribbleTableHost) {}

  /** The overlay hands over its input so the controller can focus it and place the caret. */
  attachInput(input: HTMLInputElement | null): void {
    this.#input = input;
  }

  get active(): boolean {
    return this.selection !== null || this.editor !== null;
  }

  // The tables of the text last asked about: a drag over a raw table asks on every pointer move.
  #located: { text: string; tables: LocatedTable[] } | null = null;

  #tables(): LocatedTable[] {
    const text = this.host.text();
    if (this.#located?.text !== text) this.#located = { text, tables: locateTables(text).tables };
    return this.#located.tables;
  }

  /** The rendered tables with their cells' boxes; `only` measures that one table alone. */
  #rendered(only?: number): RenderedTable[] {
    const preview = this.host.preview();
    if (!preview) return [];
    const box = (element: Element): Rect => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    let located: LocatedTable[] | null = null;
    const selector = only === undefined ? '[data-table-index]' : `[data-table-index="${only}"]`;
    return [...preview.querySelectorAll<HTMLElement>(selector)].map((wrap) => {
      const tableIndex = Number(wrap.dataset.tableIndex);
      // A raw table's cells are where their source text is drawn.
      const table = isRaw(wrap) ? (located ??= this.#tables())[tableIndex] : undefined;
      const cells = [...wrap.querySelectorAll<HTMLElement>('[data-section][data-col-index]')].map((cell) => ({
        tableIndex,
        section: cell.dataset.section === 'head' ? ('head' as const) : ('body' as const),
        row: Number(cell.dataset.rowIndex ?? 0),
        col: Number(cell.dataset.colIndex),
        rect: (table && rawCellRect(wrap, table, cell)) || box(cell)
      }));
      return { tableIndex, rect: box(wrap.querySelector('table') ?? wrap), cells };
    });
  }

  #cellRect(cell: CellAddress): Rect | null {
    const table = this.#rendered(cell.tableIndex)[0];
    const found = table?.cells.find((entry) => entry.section === cell.section && entry.row === cell.row && entry.col === cell.col);
    return found?.rect ?? null;
  }

  /** Before a space table's cell is used its columns are evened out, so cells sit at stable places. */
  #normalize(tableIndex: number): void {
    const table = this.#tables()[tableIndex];
    if (table?.syntax !== 'space') return;
    const normalized = normalizeSpaceTable(this.host.text(), tableIndex);
    if (normalized && normalized.next !== this.host.text()) this.host.setText(normalized.next, this.host.selection().start);
  }

  clear(): void {
    this.selection = null;
    this.editor = null;
    this.value = '';
    this.menuOpen = false;
    this.handle = null;
  }

  #focusTextArea(): void {
    this.host.textarea()?.focus({ preventScroll: true });
  }

  /** Opens the editor on a cell; `offset` is the click's distance from the cell's left edge. */
  async openEditor(cell: CellAddress, clickMode: ClickMode, clickOffset = 0, value?: string): Promise<void> {
    const table = this.#tables()[cell.tableIndex];
    const range = table && cellRange(table, cell.section, cell.row, cell.col);
    const rect = this.#cellRect(cell);
    if (!range || !rect) {
      this.clear();
      return;
    }
    this.editor = { ...cell, start: range.start, end: range.end, clickMode, clickOffset, rect };
    this.value = this.host.text().slice(range.start, range.end);
    this.menuOpen = false;
    this.#placeHandle();
    this.host.textarea()?.blur();
    if (value !== undefined) this.input(value, value.length);
    await tick();
    const input = this.#input;
    if (!input) return;
    input.focus({ preventScroll: true });
    let caret = clickMode === 'start' ? 0 : input.value.length;
    if (clickMode === 'point' && value === undefined) caret = caretForOffset(input.value, clickOffset, measurer(input));
    input.setSelectionRange(caret, caret);
  }

  /** The editor's input changed: clean the value and write it into the cell's range. */
  input(typed: string, caret: number): { value: string; caret: number } | null {
    const editor = this.editor;
    const table = editor && this.#tables()[editor.tableIndex];
    if (!editor || !table) return null;
    const clean = cleanWithCaret(typed, caret, table.syntax);
    const next = replaceRange(this.host.text(), editor, clean.value);
    this.host.setText(next);
    this.value = clean.value;
    const located = locateTables(next).tables[editor.tableIndex];
    const range = located && cellRange(located, editor.section, editor.row, editor.col);
    if (!range) {
      this.clear();
      return null;
    }
    // The located range is trimmed; the editor keeps the whole value it wrote, so a typed blank
    // at the cell's end stays inside the cell instead of piling up after it.
    this.editor = { ...editor, start: editor.start, end: editor.start + clean.value.length };
    return clean;
  }

  #placeHandle(): void {
    const editor = this.editor;
    const selection = this.selection;
    let cell: CellAddress | null = null;
    if (editor && editor.section === 'body') cell = editor;
    else if (selection && selection.section === 'body' && selection.rowStart === selection.rowEnd && !selection.includeHeader)
      cell = { tableIndex: selection.tableIndex, section: 'body', row: selection.rowStart, col: Math.min(selection.colStart, selection.colEnd) };
    const rect = cell && this.#cellRect(cell);
    // In a narrow window the pad's margin is narrower than the handle: it then overlaps the cell's
    // edge rather than leave the text area's box, where it could not be pressed.
    const floor = (this.host.textarea()?.getBoundingClientRect().left ?? 0) + 2;
    this.handle = rect ? { left: Math.max(floor, rect.left - 10 - 22), top: (rect.top + rect.bottom) / 2 - 11 } : null;
    if (!this.handle) this.menuOpen = false;
  }

  /** Re-places the overlays after the text, the selection or the layout changed. */
  layout(): void {
    paintRawSelection(this.host.preview(), () => this.#tables());
    if (this.editor) {
      const rect = this.#cellRect(this.editor);
      if (rect) this.editor = { ...this.editor, rect };
    }
    this.#placeHandle();
  }

  pointerDown(event: PointerEvent | MouseEvent): void {
    if (event.button !== 0 || insideOverlay(event)) return;
    const cell = hitTest(this.#rendered(), event.clientX, event.clientY);
    if (!cell) return;
    event.preventDefault();
    this.#swallowClick = true;
    this.#normalize(cell.tableIndex);
    const table = this.#rendered().find((entry) => entry.tableIndex === cell.tableIndex);
    this.#drag = { start: cell, moved: false, x: event.clientX, y: event.clientY, tableRect: table?.rect ?? cell.rect };
    window.addEventListener('pointermove', this.#windowMove, true);
    window.addEventListener('pointerup', this.#windowUp, true);
    if (this.editor) {
      this.editor = null;
      this.value = '';
    }
    this.selection = singleCell(cell);
    this.menuOpen = false;
    this.#placeHandle();
  }

  #windowMove = (event: PointerEvent) => this.pointerMove(event);
  #windowUp = (event: PointerEvent) => this.pointerUp(event);

  pointerMove(event: PointerEvent | MouseEvent): void {
    const drag = this.#drag;
    if (!drag) return;
    const area = this.host.scroller();
    if (area) {
      const box = area.getBoundingClientRect();
      const topDepth = box.top + EDGE_BAND_PX - event.clientY;
      const bottomDepth = event.clientY - (box.bottom - EDGE_BAND_PX);
      if (topDepth > 0) area.scrollTop -= Math.min(EDGE_STEP_PX, (EDGE_STEP_PX * topDepth) / EDGE_BAND_PX);
      else if (bottomDepth > 0) area.scrollTop += Math.min(EDGE_STEP_PX, (EDGE_STEP_PX * bottomDepth) / EDGE_BAND_PX);
    }
    const rendered = this.#rendered(drag.start.tableIndex);
    let cell = hitTest(rendered, event.clientX, event.clientY);
    if (!cell) {
      const { left, top, right, bottom } = drag.tableRect;
      const x = Math.min(Math.max(event.clientX, left + 1), right - 1);
      const y = Math.min(Math.max(event.clientY, top + 1), bottom - 1);
      cell = hitTest(rendered, x, y);
    }
    if (!drag.moved && Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_THRESHOLD_PX) return;
    if (!cell) return;
    const same = cell.section === drag.start.section && cell.row === drag.start.row && cell.col === drag.start.col;
    if (!drag.moved && same) return;
    drag.moved = true;
    const next = dragSelection(drag.start, cell);
    if (JSON.stringify(next) === JSON.stringify(this.selection)) return;
    this.selection = next;
    if (this.editor) {
      this.editor = null;
      this.#focusTextArea();
    }
    this.#placeHandle();
  }

  pointerUp(event: PointerEvent | MouseEvent): void {
    const drag = this.#drag;
    if (!drag) return;
    this.#drag = null;
    window.removeEventListener('pointermove', this.#windowMove, true);
    window.removeEventListener('pointerup', this.#windowUp, true);
    if (!drag.moved) this.#clickCell(event);
  }

  #clickCell(event: PointerEvent | MouseEvent): void {
    const area = this.host.textarea();
    if (area && area.selectionStart !== area.selectionEnd) return;
    const cell = hitTest(this.#rendered(), event.clientX, event.clientY);
    if (!cell) {
      this.clear();
      return;
    }
    this.#normalize(cell.tableIndex);
    this.selection = cell.section === 'body' ? singleCell(cell) : null;
    void this.openEditor(cell, 'point', event.clientX - cell.rect.left);
  }

  /** The surface was clicked; true when the click was the table's and the pad should ignore it. */
  surfaceClick(event: MouseEvent): boolean {
    if (this.#swallowClick) {
      this.#swallowClick = false;
      return true;
    }
    if (!this.active) return false;
    if (insideOverlay(event)) return true;
    const onCell = hitTest(this.#rendered(), event.clientX, event.clientY) !== null;
    if (this.editor) this.clear();
    else if (!onCell) this.selection = null;
    this.#placeHandle();
    this.#focusTextArea();
    return false;
  }

  /** Keys in the text area while cells are selected; true when handled. */
  keyDown(event: KeyboardEvent): boolean {
    if (event.key === 'Enter' && isCommand(event) && !event.shiftKey && !event.altKey) {
      event.preventDefault();
      void this.promote();
      return true;
    }
    const selection = this.selection;
    const area = this.host.textarea();
    if (!selection || this.editor || (area && area.selectionStart !== area.selectionEnd)) return false;
    if (event.metaKey || event.ctrlKey || event.altKey) return false;
    const table = this.#tables()[selection.tableIndex];
    if (!table) {
      this.clear();
      return false;
    }
    if (selection.origin === 'row') {
      if (event.key !== 'Backspace' && event.key !== 'Delete') return false;
      event.preventDefault();
      void this.deleteRow();
      return true;
    }
    const first: CellAddress = {
      tableIndex: selection.tableIndex,
      section: selection.section,
      row: selection.section === 'head' ? 0 : Math.min(selection.rowStart, selection.rowEnd),
      col: Math.min(selection.colStart, selection.colEnd)
    };
    if (event.key === 'Backspace' || event.key === 'Delete') {
      event.preventDefault();
      this.host.setText(clearCells(this.host.text(), table, selection));
      return true;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      this.selection = singleCell(first);
      void this.openEditor(first, 'end');
      return true;
    }
    if (event.key.length === 1 && !event.isComposing) {
      event.preventDefault();
      const many = selection.rowStart !== selection.rowEnd || selection.colStart !== selection.colEnd || selection.includeHeader;
      if (many) this.host.setText(clearCells(this.host.text(), table, selection));
      this.selection = singleCell(first);
      void this.openEditor(first, 'end', 0, event.key);
      return true;
    }
    return false;
  }

  /** Keys in the cell editor. */
  editorKeyDown(event: KeyboardEvent): void {
    const editor = this.editor;
    const table = editor && this.#tables()[editor.tableIndex];
    if (!editor || !table) return;
    const command = isCommand(event);
    if (event.key === 'Escape' && this.menuOpen) {
      event.preventDefault();
      this.menuOpen = false;
    } else if (event.key === 'Enter' && command) {
      event.preventDefault();
      if (this.selection?.origin === 'cell' && this.selection.section === 'body') void this.promote();
      else showToast(NO_CELL_MESSAGE);
    } else if (command && event.shiftKey && (event.key === 'k' || event.key === 'K' || event.key === 'Backspace')) {
      event.preventDefault();
      if (editor.section === 'body') void this.deleteRow();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.clear();
      this.#focusTextArea();
    } else if (event.key === 'Tab') {
      event.preventDefault();
      this.#moveTo(tabTarget(table, editor, !event.shiftKey), 'end');
    } else if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      const target = enterTarget(table, editor, !event.shiftKey);
      if (target) this.#moveTo(target, 'end');
    }
  }

  #moveTo(cell: CellAddress, mode: ClickMode): void {
    this.selection = cell.section === 'body' ? singleCell(cell) : null;
    void this.openEditor(cell, mode);
  }

  /** The editor's input lost the focus: one tick later, still on the same cell, all table state goes. */
  editorBlur(): void {
    const editing = this.editor;
    setTimeout(() => {
      if (this.editor && editing && this.editor.start === editing.start && this.editor.tableIndex === editing.tableIndex && document.activeElement !== this.#input)
        this.clear();
    }, 0);
  }

  #bodyRow(): { tableIndex: number; row: number; col: number } | null {
    if (this.editor?.section === 'body') return this.editor;
    const selection = this.selection;
    if (selection?.section === 'body' && selection.rowStart === selection.rowEnd)
      return { tableIndex: selection.tableIndex, row: selection.rowStart, col: Math.min(selection.colStart, selection.colEnd) };
    return null;
  }

  /** The row handle: the whole row is chosen and the menu opens or closes. */
  toggleRowMenu(): void {
    const row = this.#bodyRow();
    const table = row && this.#tables()[row.tableIndex];
    if (!row || !table) return;
    const last = Math.max(0, table.header.length - 1);
    this.selection = { tableIndex: row.tableIndex, section: 'body', rowStart: row.row, rowEnd: row.row, colStart: 0, colEnd: last, origin: 'row', includeHeader: false };
    this.menuOpen = !this.menuOpen;
  }

  async addRowBelow(): Promise<void> {
    const row = this.#bodyRow();
    const table = row && this.#tables()[row.tableIndex];
    const added = row && table && addRowBelow(this.host.text(), table, row.row);
    this.menuOpen = false;
    if (!row || !table || !added) return;
    this.host.setText(added.next);
    await tick();
    const cell: CellAddress = { tableIndex: row.tableIndex, section: 'body', row: row.row + 1, col: Math.min(row.col, Math.max(0, table.header.length - 1)) };
    this.selection = singleCell(cell);
    await this.openEditor(cell, 'start');
  }

  async deleteRow(): Promise<void> {
    const row = this.#bodyRow();
    const table = row && this.#tables()[row.tableIndex];
    const next = row && table && deleteRow(this.host.text(), table, row.row);
    this.menuOpen = false;
    if (!row || !table || next == null) return;
    this.host.setText(next);
    const left = locateTables(next).tables[row.tableIndex];
    if (!left || left.rows.length === 0 || left.range.start !== table.range.start) {
      this.clear();
      this.#focusTextArea();
      return;
    }
    await tick();
    const cell: CellAddress = {
      tableIndex: row.tableIndex,
      section: 'body',
      row: Math.min(row.row, left.rows.length - 1),
      col: Math.min(row.col, Math.max(0, left.header.length - 1))
    };
    this.selection = singleCell(cell);
    await this.openEditor(cell, 'start');
  }

  /**
   * The text area's input event, after the pad took the new text: a paste or drop (or an input
   * without a type while the text holds a tab) evens out the first space table at once and puts
   * the caret at the end. True when the text was rewritten.
   */
  textInput(event: Event): boolean {
    const type = 'inputType' in event ? String((event as InputEvent).inputType ?? '') : '';
    const pasted = type === 'insertFromPaste' || type === 'insertFromDrop';
    const text = this.host.text();
    if (!pasted && !(type === '' && text.includes('\t'))) return false;
    const first = this.#tables().findIndex((table) => table.syntax === 'space');
    const normalized = first >= 0 ? normalizeSpaceTable(text, first) : null;
    if (!normalized) return false;
    this.host.setText(normalized.next, normalized.next.length);
    return true;
  }

  /** Cmd/Ctrl+Enter or the promote button: the selected cells of one row, else the text area's line or selection. */
  async promote(): Promise<void> {
    const selection = this.selection;
    if (selection?.origin === 'cell' && selection.section === 'body') {
      await promoteTableCells(this.host.text(), this.#tables()[selection.tableIndex], selection);
      return;
    }
    const { start, end } = this.host.selection();
    await promoteFromTextArea(this.host.text(), start, end);
  }
}

/** The overlay's own controls (its layer lets every other press through). */
function insideOverlay(event: Event): boolean {
  return event.target instanceof Element && event.target.closest('[data-scribble-table-overlay]') !== null;
}

/** Text widths in the input's font plus its letter spacing, measured on a canvas. */
function measurer(input: HTMLInputElement): (prefix: string) => number {
  const style = getComputedStyle(input);
  const context = document.createElement('canvas').getContext('2d');
  const spacing = Number.parseFloat(style.letterSpacing) || 0;
  if (context) context.font = style.font || `${style.fontSize} ${style.fontFamily}`;
  return (prefix) => (context ? context.measureText(prefix).width : prefix.length * 8) + spacing * prefix.length;
}

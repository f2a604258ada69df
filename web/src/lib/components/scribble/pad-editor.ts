// The pad's text area over a page of any length. The engine the pad ships lays out a text area's
// whole text on every keystroke (a 1,000-line note costs about 50 ms a key, 5,000 lines over a
// second), so the text area holds only the lines near the view — its window — and the rendered
// layer draws only those (see preview-window). Everything a user does over the whole text still
// works over the whole page:
//   - the selection is kept in page offsets; the text area shows the part inside its window, and
//     select all, a long drag or Shift with the keys reach past it;
//   - copy, cut, paste, typing over a selection and moving it by drag and drop act on the whole
//     selection when it reaches past the window (otherwise the text area does them itself);
//   - undo and redo are the pad's own (moving the window empties the text area's);
//   - the browser's find meets the lines outside the window as plain text in the layer, and a match
//     there is taken into the text area's selection.
// The window follows the view: when the view comes near one of its ends it moves (the text area is
// given the new lines, the selection put back, the view kept on the same line), and the keys that
// move the caret past an end move it first.

import { parseBlocksFull, reparseEdit, type BlockParse, type LineEdit } from '$lib/markdown/incremental';
import type { TableSelection } from '$lib/markdown/table-selection';
import { PreviewWindow, spliced } from '$lib/components/markdown/preview-window';
import { lineOfOffset, lineOffset, readSelection, selectionRange, shownSelection, snapWindow, windowCuts, type AreaSelection, type LineSpan, type PageSelection } from './pad-window';
import { caretCoordinates } from '$lib/components/composer/caret-coordinates';
import { RowEstimate } from './row-estimate';
import { UndoHistory, applyChange, type Change, type ChangeKind } from './undo-history';

export interface PadEditorHost {
  /** The page text changed by the user (typing, an edit, undo): the pad's working text. */
  commit(text: string): void;
  /** After any change of the text or the selection the editor made itself (not the text area's own input). */
  changed(inputType: string): void;
  inkCount(): number | undefined;
}

export interface PadElements {
  textarea: HTMLTextAreaElement;
  scroller: HTMLElement;
  /** The positioned box the layer and the text area are laid out in (at the scroller's top). */
  layer: HTMLElement;
  /** The layer's two parts: the lines above the text area and the drawn window; the lines below. */
  root: HTMLElement;
  tail: HTMLElement;
}

const EMPTY_HINT = 'Nothing here yet — only spaces.';
/** The window reaches this share of the view's height past it on either side ... */
const MARGIN = 0.75;
/** ... and moves when the view comes nearer than this share to one of its ends. */
const SLACK = 0.25;
/** A paste of more lines than this goes into the page without passing through the text area. */
const PASTE_DIRECT_LINES = 200;

const TYPING = new Set(['insertText', 'insertCompositionText']);
const DELETING = new Set(['deleteContentBackward', 'deleteContentForward']);
const LINE_BREAKS = new Set(['insertLineBreak', 'insertParagraph']);
const NAVIGATION = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);

function isBlank(text: string): boolean {
  return !/\S/.test(text);
}

/** The common start and end of two texts; the end is cut so the changed part reaches `minEnd` in `next`. */
function difference(previous: string, next: string, minEnd = 0): Change {
  const shortest = Math.min(previous.length, next.length);
  let prefix = 0;
  while (prefix < shortest && previous.charCodeAt(prefix) === next.charCodeAt(prefix)) prefix += 1;
  let suffix = 0;
  const limit = Math.min(shortest - prefix, Math.max(0, next.length - Math.max(prefix, minEnd)));
  while (suffix < limit && previous.charCodeAt(previous.length - 1 - suffix) === next.charCodeAt(next.length - 1 - suffix)) suffix += 1;
  return { at: prefix, removed: previous.slice(prefix, previous.length - suffix), inserted: next.slice(prefix, next.length - suffix) };
}

export class PadEditor {
  readonly #host: PadEditorHost;
  #elements: PadElements | null = null;
  #preview: PreviewWindow | null = null;
  #lines: string[] = [''];
  #parse: BlockParse = parseBlocksFull('', { preserveBlankLines: true });
  #text = '';
  /** The page offset of the window's first character; the text before and after the window. */
  #start = 0;
  #before = '';
  #after = '';
  #value = '';
  #selection: PageSelection = { anchor: 0, focus: 0 };
  /** What the text area shows of a selection that reaches past the window (null when it holds all of it). */
  #shown: AreaSelection | null = null;
  /** The selection just before the text area's own edit, read when the edit is announced. */
  #beforeEdit: PageSelection | null = null;
  readonly #history = new UndoHistory();
  #estimate: RowEstimate | null = null;
  #estimateKey = '';
  #lineHeight = 0;
  /** The view's height, read in the layout pass (reading it while typing would lay the page out early). */
  #viewHeight = 600;
  /** Whether the text before and after the window is blank (the layer then shows its empty hint). */
  #blankAround = true;
  #composing = false;
  #dragging = false;

  constructor(host: PadEditorHost) {
    this.#host = host;
  }

  attach(elements: PadElements): void {
    this.#elements = elements;
    this.#preview = new PreviewWindow(elements.root, elements.tail);
  }

  get attached(): boolean {
    return this.#elements !== null;
  }

  /** The page text the editor holds. */
  get text(): string {
    return this.#text;
  }

  /** The selection over the page. */
  get range(): { start: number; end: number } {
    return selectionRange(this.#selection);
  }

  /** The selection with its direction (which end stays). */
  get pageSelection(): PageSelection {
    return { ...this.#selection };
  }

  get selectedText(): string {
    const { start, end } = this.range;
    return this.#text.slice(start, end);
  }

  /** Whether the selection reaches past the lines the text area holds. */
  get reachesPastWindow(): boolean {
    return this.#shown !== null;
  }

  /** The text area's offset of a page offset (clamped to its window). */
  areaOffset(offset: number): number {
    return Math.max(0, Math.min(this.#value.length, offset - this.#start));
  }

  /** The selected cells of a table, shown in the drawn window. */
  setTableSelection(selection: TableSelection | null): void {
    this.#preview?.setTableSelection(selection);
  }

  /** The palette's size changed: ink tags are drawn again. */
  setInkCount(inkCount: number | undefined): void {
    this.#preview?.setOptions({ inkCount, emptyHint: EMPTY_HINT });
  }

  /** The page offset under a point of the text area (where a drop lands), or null. */
  offsetAt(x: number, y: number): number | null {
    const textarea = this.#elements?.textarea;
    if (!textarea) return null;
    const at = areaOffsetAt(textarea, x, y);
    return at === null ? null : this.#start + at;
  }

  // ----- loading

  /**
   * A new text from elsewhere (another page, a change merged in): the window is made around the
   * view (`scrollTop`, else where it is), the selection put at `selection`.
   */
  load(text: string, options: { selection?: PageSelection; scrollTop?: number; keepHistory?: boolean } = {}): void {
    const elements = this.#elements;
    const preview = this.#preview;
    if (!elements || !preview) return;
    this.#text = text;
    this.#lines = text.split('\n');
    this.#parse = parseBlocksFull(text, { preserveBlankLines: true });
    if (!options.keepHistory) this.#history.clear();
    this.#viewHeight = elements.scroller.clientHeight || this.#viewHeight;
    this.#estimator(true);
    const heights = this.#reckonAll();
    const scrollTop = options.scrollTop ?? elements.scroller.scrollTop;
    const span = this.#spanAt(heights, scrollTop);
    preview.reset(this.#parse, heights, span, { inkCount: this.#host.inkCount(), emptyHint: EMPTY_HINT }, isBlank(text));
    this.#selection = clampSelection(options.selection ?? { anchor: 0, focus: 0 }, text.length);
    this.#setWindowText(span, true);
    elements.scroller.scrollTop = scrollTop;
    this.#placeTextarea();
  }

  // The window for a view whose top is at `scrollTop`, from the lines' heights (before anything is laid out).
  #spanAt(heights: number[], scrollTop: number): LineSpan {
    const view = this.#viewHeight;
    const from = Math.max(0, scrollTop - this.#padTop() - MARGIN * view);
    const to = scrollTop - this.#padTop() + view * (1 + MARGIN);
    let y = 0;
    let first = heights.length;
    let end = heights.length;
    for (let line = 0; line < heights.length; line += 1) {
      if (first === heights.length && y + heights[line] > from) first = line;
      y += heights[line];
      if (y >= to) {
        end = line + 1;
        break;
      }
    }
    return snapWindow(this.#parse.blocks, { first: Math.min(first, heights.length - 1), end }, this.#lines.length);
  }

  #padTop(): number {
    const layer = this.#elements?.layer;
    return layer ? parseFloat(getComputedStyle(layer).paddingTop) || 0 : 0;
  }

  // ----- reckoning line heights

  // The rows each line takes, from the text area's type and width: checked again (`check`) in the
  // layout pass and at a load, where the page is laid out anyway.
  #estimator(check = false): RowEstimate {
    if (this.#estimate && !check) return this.#estimate;
    const textarea = this.#elements!.textarea;
    const style = getComputedStyle(textarea);
    const width = textarea.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
    const font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const key = `${font}|${width}|${style.letterSpacing}`;
    if (this.#estimate && key === this.#estimateKey) return this.#estimate;
    const context = textarea.ownerDocument.createElement('canvas').getContext('2d');
    if (context) context.font = font;
    const fallback = (parseFloat(style.fontSize) || 16) * 0.55;
    this.#estimate = new RowEstimate((char) => (context ? context.measureText(char).width : fallback), width);
    this.#estimateKey = key;
    return this.#estimate;
  }

  #rowHeight(): number {
    if (this.#lineHeight > 0) return this.#lineHeight;
    const style = getComputedStyle(this.#elements!.textarea);
    return parseFloat(style.lineHeight) || 1.7 * (parseFloat(style.fontSize) || 16);
  }

  #reckon(lines: readonly string[]): number[] {
    const estimate = this.#estimator();
    const row = this.#rowHeight();
    return lines.map((line) => estimate.rows(line) * row);
  }

  #reckonAll(): number[] {
    return this.#reckon(this.#lines);
  }

  /**
   * The layout pass: the line height the pad measured; when it or the type or width changed, every
   * line's height is reckoned again (the view kept on its line). Then the text area is put over the
   * window and the window follows the view.
   */
  layout(lineHeight: number): void {
    const preview = this.#preview;
    if (!preview || !this.#elements) return;
    const key = this.#estimateKey;
    const heightChanged = lineHeight > 0 && Math.abs(lineHeight - this.#lineHeight) > 0.01;
    if (lineHeight > 0) this.#lineHeight = lineHeight;
    this.#viewHeight = this.#elements.scroller.clientHeight || this.#viewHeight;
    this.#estimator(true);
    if (heightChanged || key !== this.#estimateKey) this.#keepView(() => preview.setHeights(this.#reckonAll()));
    this.#placeTextarea();
    this.follow();
  }

  // Runs `change` (which moves lines above the view) and scrolls so the line at the view's top stays put.
  #keepView(change: () => void): void {
    const { scroller } = this.#elements!;
    const preview = this.#preview!;
    const top = scroller.scrollTop;
    const line = preview.lineAt(top);
    const before = preview.lineTop(line);
    change();
    const after = preview.lineTop(line);
    if (Math.abs(after - before) > 0.5) scroller.scrollTop = top + after - before;
  }

  /** Puts the text area over the drawn window, reaching a little past it (never past the page). */
  #placeTextarea(): void {
    const elements = this.#elements;
    const preview = this.#preview;
    if (!elements || !preview) return;
    const { textarea, scroller, layer } = elements;
    const layerBox = layer.getBoundingClientRect();
    const windowBox = preview.windowElement.getBoundingClientRect();
    const padTop = this.#padTop();
    const top = Math.max(0, windowBox.top - layerBox.top - padTop);
    const bottom = windowBox.bottom - layerBox.top;
    const view = scroller.clientHeight;
    const reach = Math.min(layerBox.height, Math.max(bottom + Math.min(view, layerBox.height - bottom), view));
    const height = `${Math.max(0, reach - top)}px`;
    const topText = `${top}px`;
    if (textarea.style.top !== topText) textarea.style.top = topText;
    if (textarea.style.height !== height) textarea.style.height = height;
    const padding = `${windowBox.top - layerBox.top - top}px`;
    if (textarea.style.paddingTop !== padding) textarea.style.paddingTop = padding;
    // The text area never scrolls itself: it is as tall as its lines and more.
    if (textarea.scrollTop !== 0) textarea.scrollTop = 0;
  }

  // ----- the window

  /** Moves the window when the view has come near one of its ends. */
  follow(): void {
    const elements = this.#elements;
    const preview = this.#preview;
    if (!elements || !preview || this.#composing) return;
    const { scroller } = elements;
    const view = scroller.clientHeight;
    this.#viewHeight = view || this.#viewHeight;
    const top = scroller.scrollTop;
    const span = preview.span;
    const windowTop = preview.windowElement.offsetTop;
    const windowBottom = windowTop + preview.windowElement.offsetHeight;
    const coveredAbove = span.first === 0 || windowTop <= top - SLACK * view;
    const coveredBelow = span.end >= this.#lines.length || windowBottom >= top + view * (1 + SLACK);
    if (coveredAbove && coveredBelow) return;
    const first = preview.lineAt(top - MARGIN * view);
    const end = preview.lineAt(top + view * (1 + MARGIN)) + 1;
    this.#moveWindow(snapWindow(this.#parse.blocks, { first, end }, this.#lines.length));
  }

  // The window around a page line, reaching a view and its margin either way (the caret's line can
  // then be anywhere in the view once it is scrolled into it).
  #spanAround(line: number): LineSpan {
    return this.#spanAroundIn(this.#preview!.heights, line);
  }

  #moveWindow(span: LineSpan, read = true): void {
    const preview = this.#preview!;
    if (span.first === preview.span.first && span.end === preview.span.end) return;
    // What the user did to the selection since it was last read stays (the text area's is replaced).
    if (read) this.syncSelection();
    this.#keepView(() => {
      preview.move(span);
      this.#setWindowText(span, false);
      this.#placeTextarea();
    });
  }

  // Gives the text area the window's lines and shows the selection in it. `fresh`: the lines before
  // the window changed (the window's start offset is counted again from the top).
  #setWindowText(span: LineSpan, fresh: boolean): void {
    const { textarea } = this.#elements!;
    const known = fresh ? undefined : { line: this.#windowFirst, offset: this.#start };
    this.#start = lineOffset(this.#lines, span.first, known);
    this.#windowFirst = span.first;
    const value = this.#lines.slice(span.first, span.end).join('\n');
    this.#before = this.#text.slice(0, this.#start);
    this.#after = this.#text.slice(this.#start + value.length);
    this.#blankAround = isBlank(this.#before) && isBlank(this.#after);
    this.#value = value;
    if (textarea.value !== value) textarea.value = value;
    this.#showSelection();
  }

  #showSelection(): void {
    const { textarea } = this.#elements!;
    const { area, whole } = shownSelection(this.#selection, this.#start, this.#value.length);
    this.#shown = whole ? null : area;
    if (textarea.selectionStart !== area.start || textarea.selectionEnd !== area.end || (area.start !== area.end && textarea.selectionDirection !== area.direction)) {
      textarea.setSelectionRange(area.start, area.end, area.direction);
    }
  }

  /** Reads the text area's selection onto the page (while it has the focus). */
  syncSelection(): void {
    const textarea = this.#elements?.textarea;
    if (!textarea || textarea.ownerDocument.activeElement !== textarea) return;
    const direction = textarea.selectionDirection === 'backward' ? 'backward' : textarea.selectionDirection === 'forward' ? 'forward' : 'none';
    const area: AreaSelection = { start: textarea.selectionStart, end: textarea.selectionEnd, direction };
    const next = readSelection(area, this.#start, this.#selection, this.#shown);
    if (next.anchor !== this.#selection.anchor || next.focus !== this.#selection.focus) this.#history.breakRun();
    this.#selection = next;
    const shown = shownSelection(next, this.#start, this.#value.length);
    this.#shown = shown.whole ? null : shown.area;
  }

  /** Puts the selection on the page (and in the text area as far as it shows it). */
  select(selection: PageSelection): void {
    this.#selection = clampSelection(selection, this.#text.length);
    this.#history.breakRun();
    const line = this.#lineOf(this.#selection.focus);
    const span = this.#preview!.span;
    if (line < span.first || line >= span.end) this.#moveWindow(this.#spanAround(line), false);
    this.#showSelection();
  }

  #windowFirst = 0;

  /** The line of a page offset (counted within the window when it lies there). */
  #lineOf(offset: number): number {
    if (offset >= this.#start && offset <= this.#start + this.#value.length) {
      let line = this.#windowFirst;
      for (let index = this.#value.indexOf('\n'); index >= 0 && this.#start + index < offset; index = this.#value.indexOf('\n', index + 1)) line += 1;
      return line;
    }
    return lineOfOffset(this.#lines, offset).line;
  }

  // ----- the text area's own edits

  /** Before the text area changes its text: the selection it had, and the edits it must not make. */
  beforeInput(event: InputEvent): void {
    const type = event.inputType;
    if (type === 'historyUndo' || type === 'historyRedo') {
      event.preventDefault();
      if (type === 'historyUndo') this.undo();
      else this.redo();
      return;
    }
    this.syncSelection();
    this.#beforeEdit = { ...this.#selection };
    if (!this.#shown || type === 'insertFromPaste' || type === 'insertFromDrop' || type === 'insertCompositionText') return;
    // The selection reaches past the window: the edit is made over the whole of it here.
    let inserted: string | null = null;
    if (type === 'insertText' || type === 'insertReplacementText') inserted = event.data ?? event.dataTransfer?.getData('text/plain') ?? '';
    else if (LINE_BREAKS.has(type)) inserted = '\n';
    else if (type.startsWith('delete')) inserted = '';
    if (inserted === null) return;
    event.preventDefault();
    this.#replaceSelection(inserted, TYPING.has(type) ? 'typing' : 'other');
    this.#host.changed(type);
  }

  /** The text area changed its text (the user typed, deleted, pasted or dropped into it). */
  input(event: Event): void {
    const elements = this.#elements;
    const preview = this.#preview;
    if (!elements || !preview) return;
    const { textarea } = elements;
    const value = textarea.value;
    if (value === this.#value) return;
    const type = (event as InputEvent).inputType ?? '';
    const before = this.#beforeEdit ?? { ...this.#selection };
    this.#beforeEdit = null;
    // The characters that changed, and the window's lines that did.
    const local = difference(this.#value, value, textarea.selectionEnd);
    const oldLines = this.#value.split('\n');
    const newLines = value.split('\n');
    let top = 0;
    while (top < oldLines.length - 1 && top < newLines.length - 1 && oldLines[top] === newLines[top]) top += 1;
    let bottom = 0;
    while (bottom < oldLines.length - 1 - top && bottom < newLines.length - 1 - top && oldLines[oldLines.length - 1 - bottom] === newLines[newLines.length - 1 - bottom]) bottom += 1;
    const edit: LineEdit = { first: preview.span.first + top, removed: oldLines.length - top - bottom, added: newLines.length - top - bottom };
    const added = newLines.slice(top, newLines.length - bottom);
    this.#lines = spliced(this.#lines, edit.first, edit.removed, added);
    this.#parse = reparseEdit(this.#parse, this.#lines, edit);
    this.#value = value;
    this.#text = this.#before + value + this.#after;
    preview.edit(this.#parse, edit, this.#reckon(added), this.#blankAround && isBlank(value));
    this.#selection = { anchor: this.#start + textarea.selectionStart, focus: this.#start + textarea.selectionEnd };
    this.#shown = null;
    const kind: ChangeKind = TYPING.has(type) ? 'typing' : DELETING.has(type) && before.anchor === before.focus ? 'deleting' : 'other';
    this.#history.record({ ...local, at: this.#start + local.at }, kind, selectionRange(before), this.range);
    this.#host.commit(this.#text);
    if (!this.#composing) this.#fitWindow();
  }

  compositionStart(): void {
    this.#composing = true;
  }

  compositionEnd(): void {
    this.#composing = false;
    this.#fitWindow();
  }

  // After an edit in the window: its ends must still fall between tables, and a paste may have made
  // it far longer than the view needs.
  #fitWindow(): void {
    const preview = this.#preview!;
    const span = preview.span;
    const wanted = this.#spanAround(this.#lineOf(this.#selection.focus));
    const tooLong = span.end - span.first > 3 * (wanted.end - wanted.first) + 8;
    if (tooLong) this.#moveWindow(wanted);
    else if (!windowCuts(this.#parse.blocks, span, this.#lines.length)) this.#moveWindow(snapWindow(this.#parse.blocks, span, this.#lines.length));
  }

  // ----- edits the pad makes

  /**
   * Replaces the page text with `next` (a format, a table edit, an ink tag, a merged change): one
   * step to undo. The selection goes to `selection`, else stays on the same text.
   */
  replace(next: string, selection?: PageSelection): void {
    if (next === this.#text) {
      if (selection) this.select(selection);
      return;
    }
    const change = difference(this.#text, next);
    const delta = change.inserted.length - change.removed.length;
    const map = (offset: number) => (offset <= change.at ? offset : offset >= change.at + change.removed.length ? offset + delta : change.at + change.inserted.length);
    const after = selection ?? { anchor: map(this.#selection.anchor), focus: map(this.#selection.focus) };
    this.syncSelection();
    this.#history.record(change, 'other', this.range, selectionRange(after));
    this.#apply(change, after);
  }

  #replaceSelection(inserted: string, kind: ChangeKind): void {
    const { start, end } = this.range;
    const change: Change = { at: start, removed: this.#text.slice(start, end), inserted };
    const caret = start + inserted.length;
    this.#history.record(change, kind, { start, end }, { start: caret, end: caret });
    this.#apply(change, { anchor: caret, focus: caret });
    this.revealCaret();
  }

  // Applies a change to the page: inside the window as the text area's own edits are, elsewhere by
  // making the chunks it touched again and the window around the new selection.
  #apply(change: Change, selection: PageSelection): void {
    const preview = this.#preview!;
    const span = preview.span;
    const firstLine = this.#lineOf(change.at);
    const lastLine = this.#lineOf(change.at + change.removed.length);
    this.#text = applyChange(this.#text, change);
    this.#selection = clampSelection(selection, this.#text.length);
    // The lines from the first changed one to the last, as they read now.
    const lineStart = this.#text.lastIndexOf('\n', change.at - 1) + 1;
    const lastEnd = this.#text.indexOf('\n', change.at + change.inserted.length);
    const added = this.#text.slice(lineStart, lastEnd < 0 ? this.#text.length : lastEnd).split('\n');
    const edit: LineEdit = { first: firstLine, removed: lastLine - firstLine + 1, added: added.length };
    this.#lines = spliced(this.#lines, edit.first, edit.removed, added);
    this.#parse = reparseEdit(this.#parse, this.#lines, edit);
    const focusLine = lineOfOffset(this.#lines, this.#selection.focus).line;
    const inside = firstLine >= span.first && lastLine < span.end;
    const newEnd = span.end + edit.added - edit.removed;
    if (inside && focusLine >= span.first && focusLine < newEnd && windowCuts(this.#parse.blocks, { first: span.first, end: newEnd }, this.#lines.length)) {
      preview.edit(this.#parse, edit, this.#reckon(added), isBlank(this.#text));
      this.#setWindowText({ first: span.first, end: newEnd }, false);
    } else {
      // The window goes around the selection's line, reckoned with the new lines' heights.
      const heights = spliced(preview.heights, edit.first, edit.removed, this.#reckon(added));
      const target = this.#spanAroundIn(heights, focusLine);
      preview.replace(this.#parse, edit, this.#reckon(added), target, isBlank(this.#text));
      this.#setWindowText(target, true);
      this.#placeTextarea();
    }
    this.#host.commit(this.#text);
  }

  #spanAroundIn(heights: readonly number[], line: number): LineSpan {
    const reach = this.#viewHeight * (1 + MARGIN);
    let first = line;
    for (let y = 0; first > 0 && y < reach; ) y += heights[--first];
    let end = line + 1;
    for (let y = 0; end < heights.length && y < reach; ) y += heights[end++];
    return snapWindow(this.#parse.blocks, { first, end }, this.#lines.length);
  }

  // ----- undo

  undo(): void {
    this.#replay(this.#history.undo());
  }

  redo(): void {
    this.#replay(this.#history.redo());
  }

  #replay(step: ReturnType<UndoHistory['undo']>): void {
    if (!step) return;
    this.#apply(step, { anchor: step.selection.start, focus: step.selection.end });
    this.revealCaret();
    this.#host.changed('history');
  }

  /** A change made elsewhere was merged in: nothing typed before it can be undone over it. */
  forgetHistory(): void {
    this.#history.clear();
  }

  // ----- keys and the clipboard

  /** Keys that act on the whole page; true when the key was taken here. */
  keyDown(event: KeyboardEvent, command: boolean): boolean {
    const key = event.key.toLowerCase();
    if (command && !event.altKey && (key === 'z' || key === 'y')) {
      event.preventDefault();
      if (key === 'y' || event.shiftKey) this.redo();
      else this.undo();
      return true;
    }
    if (command && !event.altKey && !event.shiftKey && key === 'a') {
      event.preventDefault();
      this.selectAll();
      return true;
    }
    if (command && !event.altKey && (event.key === 'Home' || event.key === 'End')) {
      event.preventDefault();
      this.syncSelection();
      const target = event.key === 'Home' ? 0 : this.#text.length;
      this.select({ anchor: event.shiftKey ? this.#selection.anchor : target, focus: target });
      this.revealCaret();
      this.#host.changed('selection');
      return true;
    }
    if (NAVIGATION.has(event.key) && !this.#composing) this.#beforeCaretMoves(event);
    return false;
  }

  selectAll(): void {
    this.#selection = { anchor: 0, focus: this.#text.length };
    this.#history.breakRun();
    this.#showSelection();
    this.#host.changed('selectAll');
  }

  // A key that moves the caret past the window's end first moves the window, so the text area has
  // the line the caret goes to.
  #beforeCaretMoves(event: KeyboardEvent): void {
    this.syncSelection();
    const span = this.#preview!.span;
    const line = this.#lineOf(this.#selection.focus);
    const far = event.key === 'PageUp' || event.key === 'PageDown' ? Math.ceil(this.#viewHeight / this.#rowHeight()) + 1 : 2;
    if ((span.first > 0 && line - span.first < far) || (span.end < this.#lines.length && span.end - 1 - line < far)) {
      this.#moveWindow(this.#spanAround(line));
    }
  }

  /** Copy and cut of a selection reaching past the window give the whole of it. */
  copy(event: ClipboardEvent, cut: boolean): void {
    this.syncSelection();
    if (!this.#shown || !event.clipboardData) return;
    event.preventDefault();
    event.clipboardData.setData('text/plain', this.selectedText);
    if (!cut) return;
    this.#replaceSelection('', 'other');
    this.#host.changed('deleteByCut');
  }

  /**
   * A paste over a selection reaching past the window, or of many lines, goes into the page here
   * (a long paste would otherwise be laid out whole in the text area first).
   */
  paste(event: ClipboardEvent): boolean {
    this.syncSelection();
    const pasted = event.clipboardData?.getData('text/plain');
    if (pasted === undefined) return false;
    const lines = pasted.split('\n').length;
    if (!this.#shown && lines <= PASTE_DIRECT_LINES) return false;
    event.preventDefault();
    this.#replaceSelection(pasted.replace(/\r\n?/g, '\n'), 'other');
    this.#host.changed('insertFromPaste');
    return true;
  }

  dragStart(): void {
    this.syncSelection();
    this.#dragging = true;
  }

  dragEnd(): void {
    this.#dragging = false;
  }

  /**
   * Text dropped on the text area. A selection of the pad's reaching past the window is moved here
   * as a whole to the point `at` (a page offset); true when the drop was taken.
   */
  drop(event: DragEvent, at: number | null): boolean {
    if (!this.#dragging || !this.#shown || at === null) return false;
    event.preventDefault();
    this.#dragging = false;
    const { start, end } = this.range;
    if (at >= start && at <= end) return true;
    const moved = this.#text.slice(start, end);
    const from = Math.min(at, start);
    const to = Math.max(at, end);
    const inserted = at < start ? moved + this.#text.slice(at, start) : this.#text.slice(end, at) + moved;
    const change: Change = { at: from, removed: this.#text.slice(from, to), inserted };
    const movedStart = at < start ? at : at - moved.length;
    const after = { start: movedStart, end: movedStart + moved.length };
    this.#history.record(change, 'other', { start, end }, after);
    this.#apply(change, { anchor: after.start, focus: after.end });
    this.#host.changed('insertFromDrop');
    return true;
  }

  // ----- the view

  /** Scrolls the caret's line into view. */
  revealCaret(): void {
    const elements = this.#elements;
    const preview = this.#preview;
    if (!elements || !preview) return;
    const { scroller } = elements;
    const line = this.#lineOf(this.#selection.focus);
    const span = preview.span;
    const { textarea } = elements;
    // Inside the window the caret's place is measured in the text area's own text.
    const top = line >= span.first && line < span.end ? textarea.offsetTop + caretCoordinates(textarea, this.areaOffset(this.#selection.focus)).top : preview.lineTop(line);
    const height = this.#rowHeight();
    const bottomPad = parseFloat(getComputedStyle(scroller).scrollPaddingBottom) || 0;
    if (top < scroller.scrollTop) scroller.scrollTop = top;
    else if (top + height > scroller.scrollTop + scroller.clientHeight - bottomPad) scroller.scrollTop = top + height - scroller.clientHeight + bottomPad;
  }

  /**
   * The document's selection lies in the layer (the browser's find put it on a line drawn there):
   * the text area takes it over the same text. True when it did.
   */
  takeDocumentSelection(selection: Selection): boolean {
    const elements = this.#elements;
    const preview = this.#preview;
    if (!elements || !preview || selection.rangeCount === 0 || selection.isCollapsed) return false;
    const range = selection.getRangeAt(0);
    const found = range.toString();
    const place = found === '' ? null : preview.locate(range.startContainer, range.startOffset);
    if (!place) return false;
    let at = -1;
    if (place.column !== null) {
      at = lineOffset(this.#lines, place.line) + place.column;
      if (this.#text.slice(at, at + found.length) !== found) at = this.#text.indexOf(found, Math.max(0, at - found.length));
    } else if (place.piece) {
      // A drawn piece: the same occurrence of the text among the piece's lines as among its drawn text.
      const before = elements.root.ownerDocument.createRange();
      before.setStart(place.piece.element, 0);
      before.setEnd(range.startContainer, range.startOffset);
      const nth = occurrences(before.toString(), found);
      const from = lineOffset(this.#lines, place.piece.first);
      const to = lineOffset(this.#lines, place.piece.first + place.piece.count, { line: place.piece.first, offset: from });
      at = from - 1;
      for (let count = 0; count <= nth; count += 1) {
        at = this.#text.indexOf(found, at + 1);
        if (at < 0 || at >= to) break;
      }
      if (at < 0 || at >= to) at = this.#text.indexOf(found, from);
    }
    if (at < 0) return false;
    selection.removeAllRanges();
    elements.textarea.focus({ preventScroll: true });
    this.select({ anchor: at, focus: at + found.length });
    this.revealCaret();
    this.#host.changed('find');
    return true;
  }
}

// The text area's offset under a point: a copy of its text laid exactly over it, unseen, asked where
// the point falls.
function areaOffsetAt(textarea: HTMLTextAreaElement, x: number, y: number): number | null {
  const document = textarea.ownerDocument;
  const style = getComputedStyle(textarea);
  const box = textarea.getBoundingClientRect();
  const mirror = document.createElement('div');
  for (const name of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontVariantLigatures', 'fontFeatureSettings', 'letterSpacing', 'wordSpacing', 'lineHeight', 'whiteSpace', 'overflowWrap', 'wordBreak', 'tabSize', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'boxSizing'] as const) {
    mirror.style[name] = style[name];
  }
  Object.assign(mirror.style, { position: 'fixed', left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`, margin: '0', border: '0', opacity: '0', zIndex: '2147483647', overflow: 'hidden' });
  mirror.textContent = textarea.value;
  document.body.appendChild(mirror);
  let offset: number | null = null;
  const withRange = document as Document & { caretRangeFromPoint?: (x: number, y: number) => Range | null };
  const withPosition = document as Document & { caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null };
  if (withRange.caretRangeFromPoint) {
    const range = withRange.caretRangeFromPoint(x, y);
    if (range && mirror.contains(range.startContainer)) offset = range.startOffset;
  } else if (withPosition.caretPositionFromPoint) {
    const position = withPosition.caretPositionFromPoint(x, y);
    if (position && mirror.contains(position.offsetNode)) offset = position.offset;
  }
  mirror.remove();
  return offset;
}

function occurrences(text: string, found: string): number {
  let count = 0;
  for (let at = text.indexOf(found); at >= 0; at = text.indexOf(found, at + 1)) count += 1;
  return count;
}

function clampSelection(selection: PageSelection, length: number): PageSelection {
  const clamp = (offset: number) => Math.max(0, Math.min(length, offset));
  return { anchor: clamp(selection.anchor), focus: clamp(selection.focus) };
}

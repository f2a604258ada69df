// The pad's layout pass: one per frame after a change. A text change needs only the table overlays
// and the text area's place re-checked; the line height is measured again (through the line
// mirror) only when the type or the size may have changed.

import type { TableSelection } from '$lib/markdown/table-selection';
import { measureLineHeight } from './overlay-layout';
import type { PadEditor } from './pad-editor';
import { TableSizer } from './table-sizing';

export interface PadLayoutParts {
  textarea: HTMLTextAreaElement;
  /** The drawn window the tables are sized in. */
  previewRoot: HTMLElement;
  /** The box whose type the line height is measured with, and the one the tables are. */
  mirror: HTMLElement;
  tableMirror: HTMLElement | undefined;
  /** The box that carries the measured line height to the pad's styles. */
  surface: HTMLElement;
}

export interface PadLayoutHost {
  parts(): PadLayoutParts | null;
  editor: PadEditor;
  tables: { readonly selection: TableSelection | null; layout(): void };
  fontScale(): number;
}

export class PadLayout {
  readonly #host: PadLayoutHost;
  #frame = 0;
  #measureDue = true;
  #lineHeight = 0;
  // What the rendered lines' wrapping depends on; when it changes every table is measured again.
  #wrapKey = '';
  #fontsLoaded = 0;
  #tableSizer: TableSizer | undefined;

  constructor(host: PadLayoutHost) {
    this.#host = host;
  }

  /** A pass in the next frame; `measure`: the line height may have changed. */
  schedule(options: { measure?: boolean } = { measure: true }): void {
    if (options.measure) this.#measureDue = true;
    if (this.#frame) return;
    this.#frame = requestAnimationFrame(() => {
      this.#frame = 0;
      this.#run();
    });
  }

  /** A pass after a change of the text alone. */
  scheduleText(): void {
    this.schedule({ measure: false });
  }

  /** The page's fonts loaded: the lines may wrap elsewhere. */
  fontsLoaded(): void {
    this.#fontsLoaded += 1;
    this.schedule();
  }

  cancel(): void {
    cancelAnimationFrame(this.#frame);
  }

  #run(): void {
    const parts = this.#host.parts();
    if (!parts) return;
    const { textarea, previewRoot, mirror, tableMirror, surface } = parts;
    const { editor, tables } = this.#host;
    let changed = false;
    const measured = this.#measureDue ? measureLineHeight(textarea, mirror) : this.#lineHeight;
    this.#measureDue = false;
    if (Math.abs(measured - this.#lineHeight) > 0.01) {
      this.#lineHeight = measured;
      surface.style.setProperty('--scribble-line-height', `${measured}px`);
      surface.style.setProperty('--scribble-row-height', `${measured}px`);
      surface.style.setProperty('--scribble-header-height', `${2 * measured}px`);
      this.#measureDue = true;
      changed = true;
    }
    const wrapping = `${textarea.clientWidth}|${this.#lineHeight}|${this.#host.fontScale()}|${this.#fontsLoaded}`;
    if (wrapping !== this.#wrapKey) {
      this.#wrapKey = wrapping;
      this.#tableSizer?.forget();
    }
    if (tableMirror) {
      this.#tableSizer ??= new TableSizer(tableMirror);
      const selected = tables.selection ? { tableIndex: tables.selection.tableIndex, key: JSON.stringify(tables.selection) } : null;
      changed = this.#tableSizer.size(previewRoot, textarea, this.#lineHeight, selected) || changed;
    }
    tables.layout();
    editor.layout(this.#lineHeight);
    if (changed) this.schedule({ measure: this.#measureDue });
  }
}

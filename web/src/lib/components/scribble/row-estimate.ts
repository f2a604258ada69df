// How many rows a source line takes in the pad, reckoned from its characters' widths without laying
// it out: the pad draws only the lines near the view, and the browser spends about a tenth of a
// millisecond laying out each line of a long page, so the height of the rest comes from here. The
// text area wraps like the rendered layer: spaces are kept and hang at a row's end, a row breaks
// after a space, and a word longer than a row breaks where it must. Kerning is left out, so a line
// within a few pixels of a row's end may be reckoned a row short or long; the lines the pad draws
// are measured instead.

/** The advance of one character in the pad's type, in pixels. */
export type CharWidth = (char: string) => number;

const TAB_COLUMNS = 4;

export class RowEstimate {
  readonly #width: CharWidth;
  readonly #ascii = new Float64Array(128).fill(-1);
  readonly #other = new Map<string, number>();
  /** The width of a row of text, in pixels. */
  readonly rowWidth: number;

  constructor(width: CharWidth, rowWidth: number) {
    this.#width = width;
    this.rowWidth = Math.max(1, rowWidth);
  }

  #advance(line: string, index: number): number {
    const code = line.charCodeAt(index);
    if (code < 128) {
      let known = this.#ascii[code];
      if (known < 0) known = this.#ascii[code] = code === 9 ? TAB_COLUMNS * this.#width(' ') : this.#width(line[index]);
      return known;
    }
    // A character outside the basic plane is measured as its pair of code units.
    const char = code >= 0xd800 && code < 0xdc00 ? line.slice(index, index + 2) : line[index];
    let known = this.#other.get(char);
    if (known === undefined) {
      known = this.#width(char);
      if (this.#other.size > 4096) this.#other.clear();
      this.#other.set(char, known);
    }
    return known;
  }

  /** The rows `line` wraps to (at least one). */
  rows(line: string): number {
    const limit = this.rowWidth;
    let rows = 1;
    let x = 0; // where the row has reached, hanging spaces included
    let word = 0; // the width of the word being read
    for (let index = 0; index < line.length; index += 1) {
      const code = line.charCodeAt(index);
      const advance = this.#advance(line, index);
      if (code >= 0xd800 && code < 0xdc00) index += 1;
      if (code === 32 || code === 9) {
        // A space ends the word: it goes where it fits, else on a new row; the space hangs.
        if (word > 0 && x > 0 && x + word > limit) {
          rows += 1;
          x = 0;
        }
        x += word + advance;
        word = 0;
        continue;
      }
      if (word + advance > limit) {
        // A word wider than a whole row breaks inside it, after what fits.
        if (x > 0) rows += 1;
        rows += 1;
        x = 0;
        word = advance;
        continue;
      }
      word += advance;
    }
    if (word > 0 && x > 0 && x + word > limit) rows += 1;
    return rows;
  }
}

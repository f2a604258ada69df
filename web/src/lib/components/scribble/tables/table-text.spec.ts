import { describe, expect, it } from 'vitest';
import { locateTables, normalizeSpaceTable } from '$lib/markdown/tables';
import type { TableSelection } from '$lib/markdown/table-selection';
import {
  addRowBelow,
  caretForOffset,
  cellRange,
  cleanCellValue,
  cleanWithCaret,
  clearCells,
  deleteRow,
  dragSelection,
  enterTarget,
  hitTest,
  replaceRange,
  tabTarget,
  type CellAddress,
  type RenderedTable
} from './table-text';

const PIPE = 'intro\n| Task | Due |\n| --- | --- |\n| milk | fri |\n| tea | sat |\nafter';
const SPACE = 'Name  Due     Note\nmilk  friday  x\ntea   today   y';
const table = (text: string) => locateTables(text).tables[0];
const cellText = (text: string, section: 'head' | 'body', row: number, col: number) => {
  const range = cellRange(table(text), section, row, col)!;
  return text.slice(range.start, range.end);
};

describe('cleaning a typed cell value', () => {
  it.each([
    ['a|b', 'pipe', 'a¦b'],
    ['one\r\ntwo\rthree\n\n\nfour', 'pipe', 'one two three four'],
    ['a    b', 'pipe', 'a    b'],
    ['a    b', 'space', 'a b'],
    ['a\tb', 'space', 'a b'],
    ['a \u00A0b', 'space', 'a b'],
    ['a b', 'space', 'a b']
  ] as const)('%j in a %s table becomes %j', (typed, syntax, clean) => {
    expect(cleanCellValue(typed, syntax)).toBe(clean);
  });

  it('keeps the caret after the typed character when a run collapses', () => {
    expect(cleanWithCaret('ab  c', 4, 'space')).toEqual({ value: 'ab c', caret: 3 });
  });

  it('writes a typed run of blanks into a space cell without splitting it', () => {
    const range = cellRange(table(SPACE), 'body', 0, 0)!;
    const next = replaceRange(SPACE, range, cleanCellValue('oat   milk', 'space'));
    expect(locateTables(next).tables[0].rows[0].map((cell) => next.slice(cell.start, cell.end))).toEqual(['oat milk', 'friday', 'x']);
    expect(normalizeSpaceTable(next, 0)).not.toBeNull();
  });

  it('stores a typed "|" in a pipe cell as "¦" and keeps the columns', () => {
    const range = cellRange(table(PIPE), 'body', 0, 0)!;
    const next = replaceRange(PIPE, range, cleanCellValue('a|b', 'pipe'));
    expect(cellText(next, 'body', 0, 0)).toBe('a¦b');
    expect(cellText(next, 'body', 0, 1)).toBe('fri');
  });
});

describe('rows', () => {
  it.each([
    ['a pipe table', PIPE, 0, 'intro\n| Task | Due |\n| --- | --- |\n| milk | fri |\n|  |  |\n| tea | sat |\nafter', 3],
    ['a space table', SPACE, 1, `${SPACE}\n-  -  -`, 3],
    ['an indented pipe table', '  | a | b |\n  | --- | --- |\n  | 1 | 2 |', 0, '  | a | b |\n  | --- | --- |\n  | 1 | 2 |\n  |  |  |', 2]
  ])('adds a row below in %s', (_name, text, row, next, rows) => {
    const added = addRowBelow(text, table(text), row)!;
    expect(added.next).toBe(next);
    expect(table(added.next).rows.length).toBe(rows);
  });

  it.each([
    ['a middle row', PIPE, 0, 'intro\n| Task | Due |\n| --- | --- |\n| tea | sat |\nafter'],
    ['the last line of the text', 'x\n| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |', 1, 'x\n| a | b |\n| --- | --- |\n| 1 | 2 |'],
    ['the only body row', '| a | b |\n| --- | --- |\n| 1 | 2 |', 0, '| a | b |\n| --- | --- |']
  ])('deletes %s', (_name, text, row, next) => {
    expect(deleteRow(text, table(text), row)).toBe(next);
  });

  it('refuses a row that is gone', () => {
    expect(deleteRow(PIPE, table(PIPE), 5)).toBeNull();
    expect(addRowBelow(PIPE, table(PIPE), 5)).toBeNull();
  });
});

describe('clearing selected cells', () => {
  const selection = (changes: Partial<TableSelection>): TableSelection => ({
    tableIndex: 0, section: 'body', rowStart: 0, rowEnd: 0, colStart: 0, colEnd: 0, origin: 'cell', includeHeader: false, ...changes
  });
  it.each([
    ['a rectangle of body cells', selection({ rowEnd: 1, colEnd: 1 }), 'intro\n| Task | Due |\n| --- | --- |\n|  |  |\n|  |  |\nafter'],
    ['one body cell', selection({ rowStart: 1, rowEnd: 1, colStart: 1, colEnd: 1 }), 'intro\n| Task | Due |\n| --- | --- |\n| milk | fri |\n| tea |  |\nafter'],
    ['the header of a column', selection({ section: 'head', colStart: 1, colEnd: 1 }), 'intro\n| Task |  |\n| --- | --- |\n| milk | fri |\n| tea | sat |\nafter']
  ])('empties %s', (_name, chosen, next) => {
    expect(clearCells(PIPE, table(PIPE), chosen)).toBe(next);
  });
});

describe('moving between cells', () => {
  const t = table('| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |');
  const at = (section: 'head' | 'body', row: number, col: number): CellAddress => ({ tableIndex: 0, section, row, col });
  it.each([
    ['Tab within a row', at('body', 0, 0), true, at('body', 0, 1)],
    ['Tab past the last column', at('body', 0, 1), true, at('body', 1, 0)],
    ['Tab in the last cell', at('body', 1, 1), true, at('body', 1, 0)],
    ['Tab from the last header cell', at('head', 0, 1), true, at('body', 0, 0)],
    ['Shift+Tab before column 0', at('body', 1, 0), false, at('body', 0, 1)],
    ['Shift+Tab from body row 0', at('body', 0, 0), false, at('body', 0, 1)],
    ['Shift+Tab from the first header cell', at('head', 0, 0), false, at('body', 0, 1)]
  ])('%s', (_name, from, forward, to) => {
    expect(tabTarget(t, from, forward)).toEqual(to);
  });

  it.each([
    ['Enter in a body cell', at('body', 0, 1), true, at('body', 1, 1)],
    ['Enter in the last row', at('body', 1, 1), true, null],
    ['Shift+Enter in row 0', at('body', 0, 0), false, null],
    ['Enter in a header cell', at('head', 0, 1), true, at('body', 0, 1)]
  ])('%s', (_name, from, down, to) => {
    expect(enterTarget(t, from, down)).toEqual(to);
  });
});

describe('selecting with the mouse', () => {
  const cell = (section: 'head' | 'body', row: number, col: number): CellAddress => ({ tableIndex: 0, section, row, col });
  it.each([
    ['within the body', cell('body', 2, 0), cell('body', 0, 1), { section: 'body', rowStart: 2, rowEnd: 0, colStart: 0, colEnd: 1, includeHeader: false }],
    ['from the header into the body', cell('head', 0, 1), cell('body', 2, 0), { section: 'body', rowStart: 0, rowEnd: 2, colStart: 1, colEnd: 0, includeHeader: true }],
    ['from the body into the header', cell('body', 3, 0), cell('head', 0, 2), { section: 'body', rowStart: 0, rowEnd: 3, colStart: 0, colEnd: 2, includeHeader: true }],
    ['within the header', cell('head', 0, 0), cell('head', 0, 2), { section: 'head', rowStart: 0, rowEnd: 0, colStart: 0, colEnd: 2, includeHeader: false }]
  ])('%s', (_name, start, reached, expected) => {
    expect(dragSelection(start, reached)).toEqual({ tableIndex: 0, origin: 'cell', ...expected });
  });

  // Two 50×20 cells side by side with a 4 px gap, inside a table box with 12 px of padding below.
  const rendered: RenderedTable[] = [
    {
      tableIndex: 0,
      rect: { left: 0, top: 0, right: 104, bottom: 32 },
      cells: [
        { tableIndex: 0, section: 'head', row: 0, col: 0, rect: { left: 0, top: 0, right: 50, bottom: 20 } },
        { tableIndex: 0, section: 'head', row: 0, col: 1, rect: { left: 54, top: 0, right: 104, bottom: 20 } }
      ]
    }
  ];
  it.each([
    ['inside a cell', 60, 10, 1],
    ['in the gap, nearer the left cell', 51, 10, 0],
    ['10 px below a cell, inside the table', 20, 30, 0],
    ['outside the table', 20, 40, null],
    ['beside the table', 110, 10, null]
  ])('hit-tests %s', (_name, x, y, col) => {
    expect(hitTest(rendered, x, y)?.col ?? null).toBe(col);
  });
});

describe('placing the caret at a click', () => {
  const width = (prefix: string) => prefix.length * 10; // every character 10 px wide
  it.each([
    [0, 0],
    [4, 0],
    [6, 1],
    [14, 1],
    [16, 2],
    [100, 4]
  ])('a click %i px in lands at %i', (offset, caret) => {
    expect(caretForOffset('abcd', offset, width)).toBe(caret);
  });
});

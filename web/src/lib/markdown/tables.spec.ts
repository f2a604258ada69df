import { describe, expect, it } from 'vitest';
import { parseMarkdownBlocks } from './blocks';
import { locateTables, normalizeSpaceTable } from './tables';

// The cell texts a located table points at, so each case reads as text rather than offsets.
function cellTexts(source: string) {
  return locateTables(source).tables.map((table) => ({
    syntax: table.syntax,
    range: source.slice(table.range.start, table.range.end),
    header: table.header.map((cell) => source.slice(cell.start, cell.end)),
    rows: table.rows.map((row) => row.map((cell) => source.slice(cell.start, cell.end)))
  }));
}

describe('locateTables', () => {
  it.each([
    {
      name: 'pipe cells without their surrounding blanks',
      source: 'intro\n| Name |  Qty |\n|---|---|\n|\u00A0tea\u00A0| 2 |',
      tables: [{ syntax: 'pipe', range: '| Name |  Qty |\n|---|---|\n|\u00A0tea\u00A0| 2 |', header: ['Name', 'Qty'], rows: [['tea', '2']] }]
    },
    {
      name: 'a header shorter than its alignment row is padded at the end of its line',
      source: 'a | b\n---|---|---\n1 | 2 | 3',
      tables: [{ syntax: 'pipe', range: 'a | b\n---|---|---\n1 | 2 | 3', header: ['a', 'b', ''], rows: [['1', '2', '3']] }]
    },
    {
      name: 'a ragged pipe row is padded, empty cells are empty ranges',
      source: '| a | b | c |\n|---|---|---|\n| 1 |  |',
      tables: [{ syntax: 'pipe', range: '| a | b | c |\n|---|---|---|\n| 1 |  |', header: ['a', 'b', 'c'], rows: [['1', '', '']] }]
    },
    {
      name: 'space cells keep their single blanks; short rows are padded',
      source: 'first name  city  note\nAnn Lee  Old Town\n',
      tables: [{ syntax: 'space', range: 'first name  city  note\nAnn Lee  Old Town', header: ['first name', 'city', 'note'], rows: [['Ann Lee', 'Old Town', '']] }]
    },
    {
      name: 'a table inside a fence is code; the one after it is table 0',
      source: '```\n| a | b |\n|---|---|\n```\n| c | d |\n|---|---|',
      tables: [{ syntax: 'pipe', range: '| c | d |\n|---|---|', header: ['c', 'd'], rows: [] }]
    },
    {
      name: 'offsets count "\\r\\n" as two characters',
      source: 'x\r\n| a | b |\r\n|---|---|\r\n| 1 | 2 |',
      tables: [{ syntax: 'pipe', range: '| a | b |\r\n|---|---|\r\n| 1 | 2 |', header: ['a', 'b'], rows: [['1', '2']] }]
    }
  ])('$name', ({ source, tables }) => {
    expect(cellTexts(source)).toEqual(tables);
  });

  it('finds the same tables as the block parser, in the same order', () => {
    const source = '| a | b |\n|---|---|\n\nx  y  z\n1  2  3\n\n```\np  q  r\ns  t  u\n```\n# h\nk | l\n--- | ---';
    const blocks = parseMarkdownBlocks(source).filter((block) => block.type === 'table');
    expect(locateTables(source).tables.map((table) => table.syntax)).toEqual(blocks.map((block) => block.type === 'table' && block.syntax));
    expect(blocks).toHaveLength(3);
  });
});

describe('normalizeSpaceTable', () => {
  it.each([
    ['even two-space columns, padded to the widest row', 'a   b\tc\n1 x  2\n', 0, 'a  b  c\n1 x  2  \n'],
    ['the first line\'s indentation on every row', 'before\n  k  v  w\n    1  2  3\nafter', 0, 'before\n  k  v  w\n  1  2  3\nafter'],
    ['the second table', 'a  b  c\n1  2  3\n\nd  e  f\n4   5   6', 1, 'a  b  c\n1  2  3\n\nd  e  f\n4  5  6']
  ])('%s', (_case, source, index, next) => {
    expect(normalizeSpaceTable(source, index)).toEqual({ next });
  });

  it.each([
    ['no such table', 'a  b  c\n1  2  3', 1],
    ['a pipe table', '| a | b |\n|---|---|', 0]
  ])('gives nothing for %s', (_case, source, index) => {
    expect(normalizeSpaceTable(source, index)).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { firstLineWraps, fitTable, rowHeight, tableRowSources, wholeLines } from './table-sizing';

describe('tableRowSources', () => {
  it.each([
    {
      name: 'a pipe header covers its header and alignment lines',
      source: '| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |',
      syntax: 'pipe' as const,
      rows: [
        { text: '| a | b |\n|---|---|', firstLine: '| a | b |' },
        { text: '| 1 | 2 |', firstLine: '| 1 | 2 |' },
        { text: '| 3 | 4 |', firstLine: '| 3 | 4 |' }
      ]
    },
    {
      name: 'a pipe table without body rows is its header alone',
      source: 'a | b\n--|--',
      syntax: 'pipe' as const,
      rows: [{ text: 'a | b\n--|--', firstLine: 'a | b' }]
    },
    {
      name: 'a space table header is its first line',
      source: 'Name  Due\nmilk  friday',
      syntax: 'space' as const,
      rows: [
        { text: 'Name  Due', firstLine: 'Name  Due' },
        { text: 'milk  friday', firstLine: 'milk  friday' }
      ]
    },
    {
      name: 'carriage-return line ends split rows too',
      source: '| a |\r\n|---|\r\n| 1 |',
      syntax: 'pipe' as const,
      rows: [
        { text: '| a |\n|---|', firstLine: '| a |' },
        { text: '| 1 |', firstLine: '| 1 |' }
      ]
    }
  ])('$name', ({ source, syntax, rows }) => {
    expect(tableRowSources(source, syntax)).toEqual(rows);
  });
});

describe('wholeLines', () => {
  it.each([
    [0, 27.2, 27.2], // an empty text still takes a line
    [27.2, 27.2, 27.2],
    [54.39, 27.2, 54.4],
    [41, 27.2, 54.4], // half a line and more rounds up
    [38, 27.2, 27.2]
  ])('%f px at a line height of %f px is %f px', (height, line, expected) => {
    expect(wholeLines(height, line)).toBeCloseTo(expected, 6);
  });
});

describe('rowHeight and firstLineWraps', () => {
  it('never goes below one line and is kept to 0.01 px', () => {
    expect(rowHeight(27.2, 0)).toBe(27.2);
    expect(rowHeight(27.2, 3 * 27.2)).toBe(81.6);
    expect(rowHeight(17.123456, 0)).toBe(17.12);
  });
  it('calls a first line that takes two lines wrapped', () => {
    expect(firstLineWraps(27.2, 27.2)).toBe(false);
    expect(firstLineWraps(54.4, 27.2)).toBe(true);
  });
});

describe('fitTable', () => {
  const line = 27.2;
  it.each([
    { name: 'a pipe table as tall as its source', syntax: 'pipe' as const, rendered: 81.6, source: 81.6, fit: { raw: false, minHeight: 81.6 } },
    { name: 'a pipe table whose source is taller by 8 px or less', syntax: 'pipe' as const, rendered: 81.6, source: 81.6 + 8, fit: { raw: false, minHeight: 81.6 } },
    // 0.4 line heights is 10.88 px here, more than 8 px.
    { name: 'a source taller by 10 px, under 0.4 lines', syntax: 'pipe' as const, rendered: 81.6, source: 91.6, fit: { raw: false, minHeight: 81.6 } },
    { name: 'a source taller by more than 0.4 lines', syntax: 'pipe' as const, rendered: 81.6, source: 108.8, fit: { raw: true, minHeight: 81.6 } },
    { name: 'a rendered table taller than its source', syntax: 'pipe' as const, rendered: 120, source: 81.6, fit: { raw: false, minHeight: 120 } },
    { name: 'a space table of equal height', syntax: 'space' as const, rendered: 54.4, source: 54.4, fit: { raw: true, minHeight: 54.4 } },
    { name: 'a space table drawn taller than its source keeps the source height', syntax: 'space' as const, rendered: 60, source: 54.4, fit: { raw: true, minHeight: 54.4 } },
    { name: 'a float error does not add a pixel', syntax: 'pipe' as const, rendered: 54.000000001, source: 54, fit: { raw: false, minHeight: 54 } },
    { name: 'a fraction of a pixel is not rounded up', syntax: 'pipe' as const, rendered: 76.5, source: 76.5, fit: { raw: false, minHeight: 76.5 } },
    { name: 'nor is a fraction below 0.01 px', syntax: 'pipe' as const, rendered: 76.509, source: 76.509, fit: { raw: false, minHeight: 76.5 } }
  ])('$name', ({ syntax, rendered, source, fit }) => {
    expect(fitTable(syntax, rendered, source, line)).toEqual(fit);
  });
});

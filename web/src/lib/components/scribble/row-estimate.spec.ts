import { describe, expect, it } from 'vitest';
import { RowEstimate } from './row-estimate';

// Every character 10 px wide, rows of 100 px: ten characters fit a row.
const estimate = new RowEstimate(() => 10, 100);

describe('RowEstimate', () => {
  it.each([
    ['', 1],
    ['a'.repeat(10), 1],
    ['a'.repeat(11), 2],
    ['a'.repeat(35), 4],
    // Spaces at a row's end hang past it instead of starting a new row.
    ['aaaa aaaa ', 1],
    ['aaaa aaaa      ', 1],
    ['aaaa aaaa aaaa', 2],
    // A word that does not fit moves to the next row whole.
    ['aaaaaaa aaaaa', 2],
    // A word longer than a row starts on a row of its own and breaks inside.
    ['aa ' + 'b'.repeat(25), 4],
    ['aa ' + 'b'.repeat(25) + ' c', 4],
    // A tab is four spaces wide.
    ['\taaaaaaa', 2]
  ])('reckons %j at %i rows', (line, rows) => {
    expect(estimate.rows(line)).toBe(rows);
  });

  it('measures a character outside the basic plane as its pair', () => {
    const widths: string[] = [];
    const wide = new RowEstimate((char) => (widths.push(char), char.length === 2 ? 60 : 10), 100);
    expect(wide.rows('😀😀')).toBe(2);
    expect(widths).toContain('😀');
  });
});

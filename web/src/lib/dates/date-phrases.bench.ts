// Speed of the date-phrase finder over growing texts. Run with
// `npx vitest bench src/lib/dates`: the mean time per call should grow in
// step with the text (ten times the text, about ten times the time). The
// comparison with chrono-node is date-phrases-vs-chrono.ts beside this file.
import { bench, describe } from 'vitest';
import { findDateMatches } from './date-phrases';
import { NOTE_LINES } from './sample-note-lines';

const NOW = new Date(2026, 0, 14, 10, 0, 17);


// Texts that push a backtracking pattern hardest: runs of white space, digits
// and separators right after words that start a phrase. The runs grow with
// the text, so a pattern that rescans a run shows up as faster-than-linear.
function hostilePieces(run: number): string[] {
  const spaces = ' '.repeat(run);
  return [
    `next${spaces}x `,
    `in${spaces}x `,
    `jan${'-'.repeat(run)}x `,
    `${'9'.repeat(run)} `,
    `${'1.'.repeat(run / 2)} `,
    ` at${spaces}x `,
    `weekdays${spaces}x `,
    `(7/10)${spaces}x `
  ];
}

function repeatTo(pieces: string[], length: number, separator: string): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < length; i++) {
    const piece = pieces[i % pieces.length];
    parts.push(piece);
    size += piece.length + separator.length;
  }
  return parts.join(separator).slice(0, length);
}

const SIZES = [1_000, 10_000, 100_000];

describe('findDateMatches over notes', () => {
  for (const size of SIZES) {
    const text = repeatTo(NOTE_LINES, size, '\n');
    bench(`${size} characters`, () => {
      findDateMatches(text, NOW);
    });
  }
});

describe('findDateMatches over hostile text', () => {
  for (const size of SIZES) {
    const text = repeatTo(hostilePieces(size / 20), size, '');
    bench(`${size} characters`, () => {
      findDateMatches(text, NOW);
    });
  }
});

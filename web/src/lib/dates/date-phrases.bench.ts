// Speed of the date-phrase finder over growing texts. Run with
// `npx vitest bench src/lib/dates`: the mean time per call should grow in
// step with the text (ten times the text, about ten times the time). The note
// pages are also parsed by the chrono-node package (a development dependency
// used only here); vitest prints how many times faster the faster one is, and
// ours should be at least three times faster.
import * as chrono from 'chrono-node';
import { bench, describe } from 'vitest';
import { findDateMatches } from './date-phrases';

const NOW = new Date(2026, 0, 14, 10, 0, 17);

// Lines like those of a notes page: plain words, dates of every kind, and
// look-alikes (ratings, scores, bare numbers) that must be rejected.
const NOTE_LINES = [
  'call mom tomorrow 3pm about the trip',
  'pay rent 1/5 and water bill',
  'dentist Jan 3, 2020 — reschedule?',
  'meeting at 3pm on friday with the design team',
  'review 4.5/5 stars, rate (7/10): good',
  'buy 2 m of cable and 12 screws',
  'every weekday at 9am standup',
  'in half an hour check the oven',
  '2026-03-10 release notes, 2026-03-10T10:00 deploy',
  'nothing to see here, just a line of ordinary words',
  'fri 5pm next week: retro',
  'eod report; after lunch call Sam'
];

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

describe('findDateMatches over note pages', () => {
  for (const lines of [5_000, 50_000]) {
    const text = Array.from({ length: lines }, (_, i) => NOTE_LINES[i % NOTE_LINES.length]).join('\n');
    describe(`${lines} lines`, () => {
      bench('findDateMatches', () => {
        findDateMatches(text, NOW);
      }, { iterations: 5, time: 0 });
      // chrono-node needs tens of seconds for the larger page, so it runs only twice.
      bench('chrono-node', () => {
        chrono.parse(text, NOW);
      }, { iterations: 2, time: 0, warmupIterations: 0 });
    });
  }
});

// Speed of the date-phrase finder against the chrono-node package (a development dependency used
// only here), on the same work: one call per line, as the composer and the scribble pad call it.
// Both sides are warmed up, run the same number of rounds over the same lines, and take turns
// (the side that goes first alternates), so the machine's load weighs on both alike. The phrases
// each side finds on the sample lines are printed side by side, to show what the ratio compares.
// Not a test; prints figures. Run from web/: `npx vite-node src/lib/dates/date-phrases-vs-chrono.ts`.
import * as chrono from 'chrono-node';
import { performance } from 'node:perf_hooks';
import { findDateMatches } from './date-phrases';
import { NOTE_LINES as SAMPLE } from './sample-note-lines';

const NOW = new Date(2026, 0, 14, 10, 0, 17);
const GOAL = 3; // chrono-node's time over ours, at least

const LINES = Array.from({ length: 2_400 }, (_, i) => SAMPLE[i % SAMPLE.length]);
const WARMUP_ROUNDS = 5;
const ROUNDS = 21;

type Side = { name: string; run: (line: string) => unknown };
const ours: Side = { name: 'findDateMatches', run: (line) => findDateMatches(line, NOW) };
const theirs: Side = { name: 'chrono-node', run: (line) => chrono.parse(line, NOW) };

let sink = 0; // keeps the results alive so that no call is optimised away
function round(side: Side): number {
  const started = performance.now();
  for (const line of LINES) sink += (side.run(line) as unknown[]).length;
  return performance.now() - started;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

for (let i = 0; i < WARMUP_ROUNDS; i++) {
  round(ours);
  round(theirs);
}
const times = new Map<Side, number[]>([
  [ours, []],
  [theirs, []]
]);
for (let i = 0; i < ROUNDS; i++) {
  const order = i % 2 === 0 ? [ours, theirs] : [theirs, ours];
  for (const side of order) times.get(side)!.push(round(side));
}

console.log(`${LINES.length} lines, one call per line; ${WARMUP_ROUNDS} warm-up rounds, then ${ROUNDS} rounds each, taking turns\n`);
for (const [side, list] of times) {
  const ms = median(list);
  console.log(`${side.name.padEnd(16)} median round ${ms.toFixed(1).padStart(8)} ms, ${((ms * 1000) / LINES.length).toFixed(2).padStart(7)} us per line`);
}
const ratio = median(times.get(theirs)!) / median(times.get(ours)!);
console.log(`\nchrono-node / findDateMatches: ${ratio.toFixed(2)}x (goal >= ${GOAL}x: ${ratio >= GOAL ? 'met' : 'NOT met'})`);

console.log('\nWhat each finds on the sample lines (findDateMatches | chrono-node):');
for (const line of SAMPLE) {
  const found = findDateMatches(line, NOW).map((match) => match.raw);
  const parsed = chrono.parse(line, NOW).map((result) => result.text);
  console.log(`  ${line}\n      ${JSON.stringify(found)} | ${JSON.stringify(parsed)}`);
}
if (sink < 0) console.log(sink);

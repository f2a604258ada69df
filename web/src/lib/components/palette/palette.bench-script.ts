// Speed of the command palette's search (not a test: it prints figures). With 10,000 tasks and a
// 5,000-line Inbox page, types several queries one key at a time, as a user would, and times the
// search behind each keystroke: median and 95th percentile (goal: under 16 ms at the 95th
// percentile, one frame). Queries that match nothing are the slowest case, as they read every
// title and every line. A second run times the first keystroke over a freshly loaded list (its
// strings not yet touched). The figures scatter on a busy machine: run it twice.
//
// Run: npm run bench:palette
import { performance } from 'node:perf_hooks';
import { INBOX_PAGE_ID, type ScribbleWorkspace } from '$lib/models/scribble';
import type { UiTask } from '$lib/models/task';
import { searchPalette } from './palette-search';

const WORDS = ['Call', 'dentist', 'review', 'Quarterly', 'report', 'buy', 'milk', 'plan', 'trip', 'Fix', 'bike', 'email', 'Ann', 'water', 'plants', 'pay', 'rent', 'draft', 'slides', 'book'];
const TASKS = 10_000;
const LINES = 5_000;
const QUERIES = ['report', 'milk and', 'zebra crossing', 'PLAN TRIP', 'x', 'water the plants before friday'];
const ROUNDS = 20;

function phrase(seed: number, length: number): string {
  const words: string[] = [];
  for (let index = 0; index < length; index++) words.push(WORDS[(seed * 7 + index * 13) % WORDS.length]);
  return `${words.join(' ')} ${seed}`;
}

function makeTasks(salt: string): UiTask[] {
  return Array.from({ length: TASKS }, (_, index) => ({
    id: `task-${index}`,
    title: `${phrase(index, 3 + (index % 5))}${salt}`,
    dueDate: null,
    isCompleted: index % 3 === 0,
    completedAt: null,
    createdAt: '2026-01-01T00:00:00.000Z',
    sortOrder: index,
    recurrence: 'none',
    ink: null
  }));
}

function makeWorkspace(): ScribbleWorkspace {
  const at = '2026-01-01T00:00:00.000Z';
  const lines = Array.from({ length: LINES }, (_, index) => ({ id: `line-${index}`, text: index % 9 === 0 ? '' : phrase(index + 31, 6), ink: null }));
  return { version: 2, activePageId: INBOX_PAGE_ID, pages: [{ id: INBOX_PAGE_ID, title: 'Inbox', createdAt: at, updatedAt: at, document: { version: 2, lines } }] };
}

function percentile(sorted: number[], share: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

function report(label: string, times: number[]): void {
  const sorted = [...times].sort((a, b) => a - b);
  console.log(`${label}: ${times.length} keystrokes, median ${percentile(sorted, 0.5).toFixed(3)} ms, p95 ${percentile(sorted, 0.95).toFixed(3)} ms, max ${sorted[sorted.length - 1].toFixed(3)} ms`);
}

const workspace = makeWorkspace();
const tasks = makeTasks('');
const keystrokes: number[] = [];
const empty: number[] = [];
for (let round = 0; round < ROUNDS; round++) {
  for (const query of QUERIES) {
    for (let length = 1; length <= query.length; length++) {
      const typed = query.slice(0, length);
      const start = performance.now();
      const results = searchPalette(typed, tasks, workspace);
      const time = performance.now() - start;
      if (round > 0) (results.length === 0 ? empty : keystrokes).push(time); // round 0 warms up
    }
  }
}
console.log(`Palette search over ${TASKS} tasks and a ${LINES}-line Inbox page (goal: p95 under 16 ms)`);
report('every keystroke', [...keystrokes, ...empty]);
report('keystrokes with no match (whole list read)', empty);

const cold: number[] = [];
for (let run = 0; run < 10; run++) {
  const fresh = makeTasks(` #${run}`);
  const start = performance.now();
  searchPalette('zebra', fresh, workspace);
  cold.push(performance.now() - start);
}
report('first keystroke over freshly loaded titles', cold);

// Speed of the month grid's arithmetic with a large task list. Run with
// `npx vitest bench src/lib/components/calendar`; the goal for a whole month render (this plus
// drawing, measured by benchmarks/calendar-month.mjs) is under 50 ms with 10,000 tasks.
import { bench, describe } from 'vitest';
import type { UiTask } from '$lib/models/task';
import { agendaTasks, buildMonthCells } from './calendar-model';

const INKS = ['ember', 'lagoon', 'violet', 'forest', null];
const START = new Date(2026, 0, 1).getTime();

const tasks: UiTask[] = Array.from({ length: 10_000 }, (_, index) => ({
  id: `t${index}`,
  title: `Task ${index}`,
  dueDate: index % 10 === 0 ? null : new Date(START + ((index * 7_919_000) % (365 * 86_400_000))).toISOString(),
  isCompleted: index % 4 === 0,
  completedAt: null,
  createdAt: '2025-12-01T00:00:00.000Z',
  sortOrder: index,
  recurrence: 'none',
  ink: INKS[index % INKS.length]
}));
const NOW = new Date(2026, 5, 15, 10);

describe('10,000 tasks', () => {
  bench('buildMonthCells', () => {
    buildMonthCells(new Date(2026, 5, 1), tasks, NOW);
  });
  bench('agendaTasks', () => {
    agendaTasks(tasks, '2026-06-15', true);
  });
});

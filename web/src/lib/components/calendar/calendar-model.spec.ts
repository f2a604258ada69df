import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { UiTask } from '$lib/models/task';
import {
  agendaTasks,
  agendaTitle,
  buildMonthCells,
  dayKey,
  followSelection,
  monthLabel,
  readDayKey,
  SwipeTracker,
  taskCount
} from './calendar-model';

let nextId = 0;
function task(dueDate: string | null, fields: Partial<UiTask> = {}): UiTask {
  nextId += 1;
  return {
    id: `t${nextId}`,
    title: `Task ${nextId}`,
    dueDate,
    isCompleted: false,
    completedAt: null,
    createdAt: '2026-01-01T00:00:00.000Z',
    sortOrder: 0,
    recurrence: 'none',
    ink: null,
    ...fields
  };
}
const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min);
const iso = (y: number, m: number, d: number, h = 0, min = 0) => at(y, m, d, h, min).toISOString();

describe.each(['America/Los_Angeles', 'Asia/Tokyo'])('in %s', (zone) => {
  beforeAll(() => vi.stubEnv('TZ', zone));
  afterAll(() => vi.unstubAllEnvs());

  // [month, cell count, first cell key, last cell key, leading cells from the month before]
  it.each<[string, number, number, string, string, number]>([
    ['January 2026 (starts Thursday)', 0, 35, '2025-12-29', '2026-02-01', 3],
    ['February 2026 (28 days from Sunday)', 1, 35, '2026-01-26', '2026-03-01', 6],
    ['March 2026 (31 days from Sunday)', 2, 42, '2026-02-23', '2026-04-05', 6],
    ['June 2026 (starts Monday)', 5, 35, '2026-06-01', '2026-07-05', 0],
    ['February 2027 (starts Monday, 28 days)', 13, 35, '2027-02-01', '2027-03-07', 0],
    ['February 2028 (leap year)', 25, 35, '2028-01-31', '2028-03-05', 1]
  ])('%s', (_name, monthsAfterJanuary, count, first, last, leading) => {
    const cells = buildMonthCells(new Date(2026, monthsAfterJanuary, 1), [], at(2026, 1, 14, 10));
    expect(cells).toHaveLength(count);
    expect([cells[0].key, cells.at(-1)!.key]).toEqual([first, last]);
    expect(cells.filter((cell) => !cell.currentMonth && cell.date < cells[leading].date)).toHaveLength(leading);
    expect(cells[0].date.getDay()).toBe(1); // Monday
    expect(cells.every((cell) => cell.date.getHours() === 0)).toBe(true);
    const days = cells.filter((cell) => cell.currentMonth).map((cell) => cell.label);
    expect(days).toEqual(Array.from({ length: days.length }, (_, i) => i + 1));
  });

  it('puts a task on its local day at both ends of the day', () => {
    const late = task(iso(2026, 1, 15, 23, 30), { ink: 'ember' });
    const early = task(iso(2026, 1, 16, 0, 30), { ink: 'sky' });
    const cells = buildMonthCells(new Date(2026, 0, 1), [late, early], at(2026, 1, 1));
    const dots = (key: string) => cells.find((cell) => cell.key === key)?.meta?.dots;
    expect([dots('2026-01-15'), dots('2026-01-16')]).toEqual([['#FF6B6B'], ['#38BDF8']]);
    expect(dayKey(new Date(late.dueDate!))).toBe('2026-01-15');
  });

  it('marks a day with at most three swatches, a plain dot, and overdue only for open tasks', () => {
    const now = at(2026, 1, 20, 12);
    const tasks = [
      ...['ember', 'lagoon', 'violet', 'forest'].map((ink, i) => task(iso(2026, 1, 10, 9 + i), { ink })),
      task(iso(2026, 1, 11, 9)), // no ink: a plain dot
      task(iso(2026, 1, 12, 9), { isCompleted: true }), // completed alone: still a dot, not overdue
      task(iso(2026, 1, 13, 9), { ink: 'not-an-ink' }),
      task('not a date'),
      task(null)
    ];
    const meta = Object.fromEntries(buildMonthCells(new Date(2026, 0, 1), tasks, now).map((cell) => [cell.key, cell.meta]));
    expect(meta['2026-01-10']).toEqual({ hasTasks: true, overdue: true, dots: ['#FF6B6B', '#2EC5CE', '#7F5AF0'] });
    expect(meta['2026-01-11']).toEqual({ hasTasks: true, overdue: true, dots: [] });
    expect(meta['2026-01-12']).toEqual({ hasTasks: true, overdue: false, dots: [] });
    expect(meta['2026-01-13']?.dots).toEqual([]);
    expect(Object.values(meta).filter(Boolean)).toHaveLength(4);
  });

  it('lists the day in due order, completed ones only when asked', () => {
    const a = task(iso(2026, 1, 15, 18));
    const b = task(iso(2026, 1, 15, 8), { isCompleted: true });
    const c = task(iso(2026, 1, 15, 9));
    const other = task(iso(2026, 1, 16, 0, 0));
    expect(agendaTasks([a, b, c, other], '2026-01-15', false)).toEqual([c, a]);
    expect(agendaTasks([a, b, c, other], '2026-01-15', true)).toEqual([b, c, a]);
    expect(agendaTasks([a], null, true)).toEqual([]);
  });
});

describe('day keys and selection', () => {
  it.each<[string, string | null]>([
    ['2026-01-05', '2026-01-05'],
    ['2026-1-5', '2026-01-05'],
    ['2026-01', null],
    ['x-01-05', null],
    ['', null]
  ])('%j reads as %j', (key, expected) => {
    const day = readDayKey(key);
    expect(day && dayKey(day)).toBe(expected);
    if (day) expect(day.getHours()).toBe(0);
  });

  // [selected, month shown, selection afterwards]
  it.each<[string | null, Date, string]>([
    ['2026-03-31', new Date(2026, 1, 1), '2026-02-28'],
    ['2028-03-31', new Date(2028, 1, 1), '2028-02-29'],
    ['2026-01-31', new Date(2026, 3, 1), '2026-04-30'],
    ['2026-04-12', new Date(2026, 3, 1), '2026-04-12'],
    ['garbage', new Date(2026, 3, 1), '2026-04-01'],
    [null, new Date(2026, 3, 1), '2026-04-01']
  ])('%j in the month of %s selects %s', (selected, month, expected) => {
    expect(followSelection(selected, month)).toBe(expected);
  });

  it('names months and days in the given locale, and counts tasks', () => {
    expect(monthLabel(new Date(2026, 0, 1), 'en-US')).toBe('January 2026');
    expect(monthLabel(new Date(2026, 0, 1), 'de-DE')).toBe('Januar 2026');
    expect(agendaTitle('2026-01-15', 'en-GB')).toBe('Thursday, 15 Jan 2026');
    expect(agendaTitle(null)).toBe('Select a date');
    expect(monthLabel(new Date(2026, 0, 1), 'C')).toBe(monthLabel(new Date(2026, 0, 1), undefined));
    expect([0, 1, 3].map(taskCount)).toEqual(['0 tasks', '1 task', '3 tasks']);
  });
});

describe('swipe', () => {
  it.each<[string, [number, number, boolean, number][], (-1 | 0 | 1)[], boolean[]]>([
    ['a sideways swipe of 90 moves one month', [[40, 0, false, 0], [50, 5, false, 50]], [0, 1], [true, true]],
    ['to the left goes back', [[-60, 0, false, 0], [-30, 0, false, 10]], [0, -1], [true, true]],
    ['pinch zoom is left alone', [[200, 0, true, 0]], [0], [false]],
    ['small or steep movement does not count', [[17, 0, false, 0], [40, 30, false, 10]], [0, 0], [false, false]],
    ['the sum is forgotten after a pause', [[60, 0, false, 0], [60, 0, false, 300]], [0, 0], [true, true]],
    ['the sum starts again after a step', [[90, 0, false, 0], [60, 0, false, 10]], [1, 0], [true, true]]
  ])('%s', (_name, events, steps, taken) => {
    const tracker = new SwipeTracker();
    const results = events.map(([deltaX, deltaY, ctrlKey, time]) => tracker.feed({ deltaX, deltaY, ctrlKey }, time));
    expect(results.map((r) => r.step)).toEqual(steps);
    expect(results.map((r) => r.taken)).toEqual(taken);
  });
});

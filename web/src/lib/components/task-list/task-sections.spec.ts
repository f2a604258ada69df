import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UiTask } from '$lib/models/task';
import {
  buildSections,
  countText,
  emptyStateText,
  reorderAfterDrop,
  reorderableIds,
  sectionOf,
  type SectionKey
} from './task-sections';

function task(id: string, fields: Partial<UiTask> = {}): UiTask {
  return {
    id,
    title: id,
    dueDate: null,
    isCompleted: false,
    completedAt: null,
    createdAt: new Date(2026, 0, 1).toISOString(),
    sortOrder: 0,
    recurrence: 'none',
    ink: null,
    ...fields
  };
}

// Local wall-clock instants, built in the zone under test.
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);

describe.each(['Europe/Berlin', 'America/Los_Angeles', 'Asia/Kolkata'])('sections in %s', (zone) => {
  beforeEach(() => vi.stubEnv('TZ', zone));
  afterEach(() => vi.unstubAllEnvs());

  // [case, due (local) or a raw text, now (local), completed, expected section]
  it.each<[string, () => string | null, () => Date, boolean, SectionKey]>([
    ['due 08:00 seen at 10:00 the same day', () => at(2026, 3, 10, 8).toISOString(), () => at(2026, 3, 10, 10), false, 'today'],
    ['the same task 30 s after midnight', () => at(2026, 3, 10, 8).toISOString(), () => at(2026, 3, 11, 0, 0, 30), false, 'overdue'],
    ['due 23:59 seen at 23:58', () => at(2026, 3, 10, 23, 59).toISOString(), () => at(2026, 3, 10, 23, 58), false, 'today'],
    ['due exactly at the coming midnight', () => at(2026, 3, 11).toISOString(), () => at(2026, 3, 10, 23, 59), false, 'upcoming'],
    ['due at the midnight just passed', () => at(2026, 3, 11).toISOString(), () => at(2026, 3, 11, 0, 0, 1), false, 'today'],
    ['due one ms before today began', () => new Date(at(2026, 3, 11).getTime() - 1).toISOString(), () => at(2026, 3, 11, 12), false, 'overdue'],
    ['due next week', () => at(2026, 3, 17, 9).toISOString(), () => at(2026, 3, 10, 9), false, 'upcoming'],
    ['on the day clocks change (Mar 29 in Berlin)', () => at(2026, 3, 29, 12).toISOString(), () => at(2026, 3, 29, 4), false, 'today'],
    ['due date that does not parse', () => 'next tuesday-ish', () => at(2026, 3, 10, 9), false, 'no-date'],
    ['no due date', () => null, () => at(2026, 3, 10, 9), false, 'no-date'],
    ['completed and overdue', () => at(2026, 3, 1, 9).toISOString(), () => at(2026, 3, 10, 9), true, 'completed']
  ])('%s', (_name, due, now, completed, expected) => {
    expect(sectionOf(task('t', { dueDate: due(), isCompleted: completed }), now())).toBe(expected);
  });

  it('moves a task from Due Today to Overdue once "now" crosses midnight', () => {
    const list = [task('a', { dueDate: at(2026, 3, 10, 8).toISOString() }), task('b')];
    const keys = (now: Date) =>
      buildSections(list, now, { inkFilter: 'all', hideCompleted: false }).map((s) => [s.key, s.tasks.map((t) => t.id)]);
    expect(keys(at(2026, 3, 10, 23, 59, 30))).toEqual([['today', ['a']], ['no-date', ['b']]]);
    expect(keys(at(2026, 3, 11, 0, 0, 30))).toEqual([['overdue', ['a']], ['no-date', ['b']]]);
  });
});

describe('buildSections', () => {
  const now = new Date(2026, 2, 10, 10);
  const list = [
    task('late', { dueDate: new Date(2026, 2, 9, 9).toISOString(), ink: 'ember' }),
    task('soon', { dueDate: new Date(2026, 2, 10, 18).toISOString() }),
    task('later', { dueDate: new Date(2026, 2, 12, 9).toISOString(), ink: 'lagoon' }),
    task('undated-2', { ink: 'ember' }),
    task('undated-1'),
    task('done', { isCompleted: true, ink: 'ember' })
  ];
  const view = (inkFilter: string, hideCompleted: boolean) =>
    buildSections(list, now, { inkFilter, hideCompleted }).map((s) => `${s.key}:${s.tasks.map((t) => t.id).join(',')}`);

  it.each<[string, string, boolean, string[]]>([
    ['every task', 'all', false, ['overdue:late', 'today:soon', 'upcoming:later', 'no-date:undated-2,undated-1', 'completed:done']],
    ['completed hidden', 'all', true, ['overdue:late', 'today:soon', 'upcoming:later', 'no-date:undated-2,undated-1']],
    ['one ink', 'ember', false, ['overdue:late', 'no-date:undated-2', 'completed:done']],
    ['no ink', 'none', false, ['today:soon', 'no-date:undated-1']],
    ['an ink nobody has', 'orchid', false, []]
  ])('%s', (_name, filter, hide, expected) => {
    expect(view(filter, hide)).toEqual(expected);
  });

  it('leaves nothing when only completed tasks exist and they are hidden', () => {
    expect(buildSections([task('x', { isCompleted: true })], now, { inkFilter: 'all', hideCompleted: true })).toEqual([]);
  });
});

describe('texts', () => {
  it.each([
    [0, '0 tasks'],
    [1, '1 task'],
    [2, '2 tasks']
  ])('count %i reads "%s"', (count, text) => expect(countText(count)).toBe(text));

  const labels: Record<string, string> = { forest: 'Forest' };
  it.each<[string, ReturnType<typeof emptyStateText>]>([
    ['all', { withIcon: true, title: 'No tasks yet', description: 'Type below or press N to capture your first task' }],
    ['none', { withIcon: false, title: null, description: 'No unassigned tasks yet.' }],
    ['forest', { withIcon: false, title: null, description: 'No tasks in Forest ink yet.' }],
    ['plaid', { withIcon: false, title: null, description: 'No tasks in this ink yet.' }]
  ])('empty state for the filter %s', (filter, expected) => {
    expect(emptyStateText(filter, (id) => labels[id])).toEqual(expected);
  });
});

describe('manual order of undated tasks', () => {
  it('takes only open tasks without a usable due date', () => {
    const section = [task('a'), task('b', { dueDate: 'garbage' }), task('c', { isCompleted: true })];
    expect(reorderableIds(section)).toEqual(['a', 'b']);
  });

  it.each<[string, string, string | null, string[] | null]>([
    ['first onto third', 'a', 'c', ['b', 'a', 'c']],
    ['first onto the end zone', 'a', null, ['b', 'c', 'a']],
    ['third onto first', 'c', 'a', ['c', 'a', 'b']],
    ['onto itself', 'b', 'b', null],
    ['last onto the end zone', 'c', null, null],
    ['a target outside the section goes to the end', 'a', 'upcoming-task', ['b', 'c', 'a']],
    ['a dragged task from another section', 'upcoming-task', 'a', null]
  ])('%s', (_name, dragged, target, expected) => {
    expect(reorderAfterDrop(['a', 'b', 'c'], dragged, target)).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { isFirstTaskOfLocalDay, sortTasks } from './task-order';
import { computeTimelineProgress } from './task-timeline';
import type { UiTask } from './task';

process.env.TZ = 'America/New_York';

const local = (d: number, h = 9, min = 0) => new Date(2026, 0, d, h, min);
const NOW = local(14, 10);
const HOUR = 3_600_000;

let counter = 0;
function task(title: string, changes: Partial<UiTask> = {}): UiTask {
  counter += 1;
  return {
    id: `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`,
    title,
    dueDate: null,
    isCompleted: false,
    completedAt: null,
    createdAt: local(10).toISOString(),
    sortOrder: 0,
    recurrence: 'none',
    ink: null,
    ...changes
  };
}

describe('sortTasks', () => {
  it.each([
    [
      'dated open tasks by due time, then undated',
      [
        task('tomorrow', { dueDate: local(15).toISOString() }),
        task('undated', { sortOrder: -5 }),
        task('in an hour', { dueDate: new Date(NOW.getTime() + HOUR).toISOString() })
      ],
      ['in an hour', 'tomorrow', 'undated']
    ],
    [
      'undated tasks by manual order',
      [task('second', { sortOrder: 2 }), task('first', { sortOrder: -1 }), task('third', { sortOrder: 7 })],
      ['first', 'second', 'third']
    ],
    [
      'equal manual order: newer creation first',
      [task('older', { createdAt: local(9).toISOString() }), task('newer', { createdAt: local(12).toISOString() })],
      ['newer', 'older']
    ],
    [
      'completed tasks follow open ones, newest completion first, creation time standing in',
      [
        task('done early', { isCompleted: true, completedAt: local(11).toISOString() }),
        task('open', { dueDate: local(20).toISOString() }),
        task('done without time', { isCompleted: true, createdAt: local(12).toISOString() }),
        task('done late', { isCompleted: true, completedAt: local(13).toISOString() }),
        task('open undated')
      ],
      ['open', 'open undated', 'done late', 'done without time', 'done early']
    ],
    [
      'an unparsable completion time is earlier than any',
      [task('garbled', { isCompleted: true, completedAt: 'soon' }), task('done', { isCompleted: true, completedAt: local(1).toISOString() })],
      ['done', 'garbled']
    ],
    [
      'equal completion times fall through to due dates',
      [
        task('undated', { isCompleted: true, completedAt: local(11).toISOString() }),
        task('dated', { isCompleted: true, completedAt: local(11).toISOString(), dueDate: local(12).toISOString() })
      ],
      ['dated', 'undated']
    ],
    [
      'an empty due text counts as undated',
      [task('empty due', { dueDate: '', sortOrder: 0 }), task('dated', { dueDate: local(30).toISOString() })],
      ['dated', 'empty due']
    ],
    [
      'unparsable creation times keep the previous order',
      [task('a', { createdAt: 'x' }), task('b', { createdAt: 'y' }), task('c', { createdAt: 'z' })],
      ['a', 'b', 'c']
    ]
  ])('%s', (_name, input, expected) => {
    const before = input.map((t) => t.title);
    expect(sortTasks(input).map((t) => t.title)).toEqual(expected);
    expect(input.map((t) => t.title)).toEqual(before); // sorts a copy
  });
});

describe('isFirstTaskOfLocalDay', () => {
  const created = task('new', { createdAt: NOW.toISOString() });
  it.each([
    ['only yesterday before', [task('yesterday', { createdAt: local(13, 22).toISOString() })], true],
    ['nothing before', [], true],
    ['an earlier task today', [task('today', { createdAt: local(14, 0, 30).toISOString() })], false],
    // 20:00 in New York on the 13th is already the 14th in UTC; local days decide.
    ['yesterday evening local, today in UTC', [task('late', { createdAt: local(13, 20).toISOString() })], true]
  ])('%s', (_name, before, expected) => {
    expect(isFirstTaskOfLocalDay(before, created, NOW)).toBe(expected);
  });
});

describe('computeTimelineProgress', () => {
  const due = new Date(NOW.getTime() + 20 * HOUR);
  it.each([
    ['undated open', false, NOW, null, { active: false, state: 'default', progress: 0, label: 'Task timeline progress' }],
    ['undated completed', true, NOW, null, { active: false, state: 'completed', progress: 100, label: 'Task completed' }],
    ['completed', true, NOW, due, { active: true, state: 'completed', progress: 100, label: 'Task completed' }],
    ['overdue', false, local(1), NOW, { active: true, state: 'overdue', progress: 100, label: 'Task is overdue' }],
    ['created after its due time', false, new Date(due.getTime() + HOUR), due, { active: true, state: 'default', progress: 0, label: 'Task timeline not available' }],
    ['created 10 hours before a due time 20 hours ahead', false, new Date(NOW.getTime() - 10 * HOUR), due, { active: true, state: 'default', label: 'Task progress 33 percent' }],
    ['created a week early: bar empty until 48 hours before', false, new Date(NOW.getTime() - 7 * 24 * HOUR), new Date(NOW.getTime() + 50 * HOUR), { active: true, state: 'default', progress: 0, label: 'Task progress 0 percent' }],
    ['created a week early, 24 of the last 48 hours gone', false, new Date(NOW.getTime() - 7 * 24 * HOUR), new Date(NOW.getTime() + 24 * HOUR), { progress: 50, label: 'Task progress 50 percent' }]
  ])('%s', (_name, isCompleted, createdAt, dueDate, expected) => {
    expect(computeTimelineProgress({ isCompleted }, createdAt, dueDate, NOW)).toMatchObject(expected);
  });
});

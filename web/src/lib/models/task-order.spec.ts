import { describe, expect, it } from 'vitest';
import { isFirstTaskOfLocalDay, sortTasks } from './task-order';
import { computeTimelineProgress } from './task-timeline';
import { makeTask } from './task.fixtures';

process.env.TZ = 'America/New_York';

const local = (d: number, h = 9, min = 0) => new Date(2026, 0, d, h, min);
const NOW = local(14, 10);
const HOUR = 3_600_000;

describe('sortTasks', () => {
  it.each([
    [
      'dated open tasks by due time, then undated',
      [
        makeTask('tomorrow', { dueDate: local(15).toISOString() }),
        makeTask('undated', { sortOrder: -5 }),
        makeTask('in an hour', { dueDate: new Date(NOW.getTime() + HOUR).toISOString() })
      ],
      ['in an hour', 'tomorrow', 'undated']
    ],
    [
      'undated tasks by manual order',
      [makeTask('second', { sortOrder: 2 }), makeTask('first', { sortOrder: -1 }), makeTask('third', { sortOrder: 7 })],
      ['first', 'second', 'third']
    ],
    [
      'equal manual order: newer creation first',
      [makeTask('older', { createdAt: local(9).toISOString() }), makeTask('newer', { createdAt: local(12).toISOString() })],
      ['newer', 'older']
    ],
    [
      'completed tasks follow open ones, newest completion first, creation time standing in',
      [
        makeTask('done early', { isCompleted: true, completedAt: local(11).toISOString() }),
        makeTask('open', { dueDate: local(20).toISOString() }),
        makeTask('done without time', { isCompleted: true, createdAt: local(12).toISOString() }),
        makeTask('done late', { isCompleted: true, completedAt: local(13).toISOString() }),
        makeTask('open undated')
      ],
      ['open', 'open undated', 'done late', 'done without time', 'done early']
    ],
    [
      'an unparsable completion time is earlier than any',
      [makeTask('garbled', { isCompleted: true, completedAt: 'soon' }), makeTask('done', { isCompleted: true, completedAt: local(1).toISOString() })],
      ['done', 'garbled']
    ],
    [
      'equal completion times fall through to due dates',
      [
        makeTask('undated', { isCompleted: true, completedAt: local(11).toISOString() }),
        makeTask('dated', { isCompleted: true, completedAt: local(11).toISOString(), dueDate: local(12).toISOString() })
      ],
      ['dated', 'undated']
    ],
    [
      'an empty due text counts as undated',
      [makeTask('empty due', { dueDate: '', sortOrder: 0 }), makeTask('dated', { dueDate: local(30).toISOString() })],
      ['dated', 'empty due']
    ],
    [
      'unparsable creation times keep the previous order',
      [makeTask('a', { createdAt: 'x' }), makeTask('b', { createdAt: 'y' }), makeTask('c', { createdAt: 'z' })],
      ['a', 'b', 'c']
    ]
  ])('%s', (_name, input, expected) => {
    const before = input.map((t) => t.title);
    expect(sortTasks(input).map((t) => t.title)).toEqual(expected);
    expect(input.map((t) => t.title)).toEqual(before); // sorts a copy
  });
});

describe('isFirstTaskOfLocalDay', () => {
  const created = makeTask('new', { createdAt: NOW.toISOString() });
  it.each([
    ['only yesterday before', [makeTask('yesterday', { createdAt: local(13, 22).toISOString() })], true],
    ['nothing before', [], true],
    ['an earlier task today', [makeTask('today', { createdAt: local(14, 0, 30).toISOString() })], false],
    // 20:00 in New York on the 13th is already the 14th in UTC; local days decide.
    ['yesterday evening local, today in UTC', [makeTask('late', { createdAt: local(13, 20).toISOString() })], true]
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

import { describe, expect, it } from 'vitest';
import { advanceRecurringTask, computeNextRecurringDueDate, nextOccurrence } from './task-recurrence';
import type { UiTask } from './task';

// Berlin changes to summer time on 29 March 2026, so day steps across it must keep 09:00.
// Set before the tables below are built, since their expected instants are local times.
process.env.TZ = 'Europe/Berlin';

const local = (y: number, m: number, d: number, h = 9, min = 0) => new Date(y, m - 1, d, h, min);
const iso = (date: Date) => date.toISOString();
const NOW = () => local(2026, 1, 14, 10, 0); // Wednesday

describe('nextOccurrence takes one calendar step', () => {
  it.each([
    ['weekdays from a Friday', local(2026, 1, 9), 'weekdays', local(2026, 1, 12)],
    ['weekdays from a Saturday', local(2026, 1, 10), 'weekdays', local(2026, 1, 12)],
    ['weekdays from a Sunday', local(2026, 1, 11), 'weekdays', local(2026, 1, 12)],
    ['weekdays from a Tuesday', local(2026, 1, 13), 'weekdays', local(2026, 1, 14)],
    ['monthly from 31 January', local(2026, 1, 31), 'monthly', local(2026, 2, 28)],
    ['monthly from 31 January of a leap year', local(2028, 1, 31), 'monthly', local(2028, 2, 29)],
    ['monthly from a capped 28 February', local(2026, 2, 28), 'monthly', local(2026, 3, 28)],
    ['yearly from 29 February', local(2028, 2, 29), 'yearly', local(2029, 2, 28)],
    ['every 2 weeks', local(2026, 1, 14), 'custom:week:2', local(2026, 1, 28)],
    ['every 3 months from 30 November', local(2025, 11, 30), 'custom:month:3', local(2026, 2, 28)],
    ['daily across the change to summer time', local(2026, 3, 28), 'daily', local(2026, 3, 29)],
    ['a year unit is no custom recurrence', local(2026, 1, 14), 'custom:year:2', local(2026, 1, 14)],
    ['a zero interval steps nothing', local(2026, 1, 14), 'custom:day:0', local(2026, 1, 14)],
    ['none steps nothing', local(2026, 1, 14), 'none', local(2026, 1, 14)]
  ])('%s', (_name, from, recurrence, expected) => {
    expect(nextOccurrence(from, recurrence)).toEqual(expected);
  });
});

describe('computeNextRecurringDueDate lands on the first occurrence after now', () => {
  it.each([
    ['daily due 3 days ago, time of day already past today', iso(local(2026, 1, 11)), 'daily', NOW(), iso(local(2026, 1, 15))],
    ['daily due 3 days ago, time of day still ahead today', iso(local(2026, 1, 11, 11)), 'daily', NOW(), iso(local(2026, 1, 14, 11))],
    ['daily due 60 days ago', iso(local(2025, 11, 15)), 'daily', NOW(), iso(local(2026, 1, 15))],
    ['daily due ten years ago', iso(local(2016, 1, 3, 8, 30)), 'daily', NOW(), iso(local(2026, 1, 15, 8, 30))],
    ['every 3 days due long ago keeps its rhythm', iso(local(2025, 1, 2)), 'custom:day:3', NOW(), iso(local(2026, 1, 15))],
    ['weekdays due on a Friday a year ago', iso(local(2025, 1, 3)), 'weekdays', NOW(), iso(local(2026, 1, 15))],
    ['weekly due long ago stays on its weekday', iso(local(2024, 6, 3)), 'weekly', NOW(), iso(local(2026, 1, 19))],
    ['monthly from 31 January six years ago stays capped', iso(local(2020, 1, 31)), 'monthly', NOW(), iso(local(2026, 1, 28))],
    ['yearly from 29 February ten years ago', iso(local(2016, 2, 29)), 'yearly', NOW(), iso(local(2026, 2, 28))],
    ['daily due in the future takes exactly one step', iso(local(2026, 1, 15)), 'daily', NOW(), iso(local(2026, 1, 16))],
    ['no due date: one step after now', null, 'daily', NOW(), iso(local(2026, 1, 15, 10))],
    ['unparsable due date counts as now', 'soon', 'weekly', NOW(), iso(local(2026, 1, 21, 10))],
    ['daily across the change to summer time keeps 09:00', iso(local(2026, 3, 20)), 'daily', local(2026, 3, 30, 10), iso(local(2026, 3, 31))],
    ['none gives nothing', iso(local(2026, 1, 11)), 'none', NOW(), null],
    ['an empty recurrence gives nothing', iso(local(2026, 1, 11)), '', NOW(), null],
    ['an unknown recurrence gives nothing', iso(local(2026, 1, 11)), 'fortnightly', NOW(), null],
    ['a year unit gives nothing', iso(local(2026, 1, 11)), 'custom:year:2', NOW(), null],
    ['a step past the last representable date gives nothing', '+275760-09-13T00:00:00.000Z', 'daily', NOW(), null]
  ])('%s', (_name, due, recurrence, now, expected) => {
    expect(computeNextRecurringDueDate(due, recurrence, now)).toBe(expected);
  });
});

describe('advanceRecurringTask', () => {
  const task = (changes: Partial<UiTask>): UiTask => ({
    id: '0b6f9c5e-8f51-4c0e-9d43-6f0f1b4f2a11',
    title: 'water plants',
    dueDate: iso(local(2025, 11, 15)),
    isCompleted: true,
    completedAt: iso(NOW()),
    createdAt: iso(local(2025, 11, 1)),
    sortOrder: 0,
    recurrence: 'daily',
    ink: null,
    ...changes
  });

  it.each([
    ['a long-overdue daily task reopens tomorrow at its time', task({}), { isCompleted: false, completedAt: null, dueDate: iso(local(2026, 1, 15)) }],
    ['a recurring task without a due date gets one a step after now', task({ dueDate: null }), { isCompleted: false, dueDate: iso(local(2026, 1, 15, 10)) }],
    ['an unknown recurrence completes plainly', task({ recurrence: 'custom:year:1' }), { isCompleted: true, dueDate: iso(local(2025, 11, 15)) }],
    ['a task that does not repeat stays completed', task({ recurrence: 'none' }), { isCompleted: true }],
    ['an open task is left alone', task({ isCompleted: false, completedAt: null }), { isCompleted: false, dueDate: iso(local(2025, 11, 15)) }]
  ])('%s', (_name, input, expected) => {
    expect(advanceRecurringTask(input, NOW())).toMatchObject(expected);
  });
});

// Recurrence arithmetic: where a recurring task goes when it is completed.
// All steps are calendar steps in the machine's local time zone and keep the wall-clock time of day.
// The native side stores recurrences without understanding them, so this is the only place that
// decides a recurring task's next due date.

import { parseCustomRecurrence } from '$lib/dates/recurrence';
import type { UiTask } from './task';

/** A local calendar date and time of day, kept as fields so steps never drift across DST changes. */
interface WallClock {
  year: number;
  month: number; // 0..11
  day: number;
  time: [number, number, number, number]; // hours, minutes, seconds, milliseconds
}

type Step = { kind: 'days'; count: number } | { kind: 'weekdays' } | { kind: 'months'; count: number };

const DAY_MS = 86_400_000;

function stepOf(recurrence: string): Step | null {
  const custom = parseCustomRecurrence(recurrence);
  if (custom) {
    if (custom.unit === 'day') return { kind: 'days', count: custom.interval };
    if (custom.unit === 'week') return { kind: 'days', count: 7 * custom.interval };
    return { kind: 'months', count: custom.interval };
  }
  switch (recurrence) {
    case 'daily':
      return { kind: 'days', count: 1 };
    case 'weekdays':
      return { kind: 'weekdays' };
    case 'weekly':
      return { kind: 'days', count: 7 };
    case 'monthly':
      return { kind: 'months', count: 1 };
    case 'yearly':
      return { kind: 'months', count: 12 };
    default:
      return null;
  }
}

function toWallClock(date: Date): WallClock {
  return {
    year: date.getFullYear(),
    month: date.getMonth(),
    day: date.getDate(),
    time: [date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds()]
  };
}

/** The local instant of a wall-clock value, or NaN when it lies outside the representable range. */
function toTime(w: WallClock): number {
  const date = new Date(2000, 0, 1, ...w.time);
  date.setFullYear(w.year, w.month, w.day);
  return date.getTime();
}

/** Days since the epoch of a calendar date, counted without any time zone. */
function dayNumber(w: Pick<WallClock, 'year' | 'month' | 'day'>): number {
  const date = new Date(0);
  date.setUTCFullYear(w.year, w.month, w.day);
  return Math.round(date.getTime() / DAY_MS);
}

function addDays(w: WallClock, days: number): WallClock {
  const date = new Date(0);
  date.setUTCFullYear(w.year, w.month, w.day + days);
  return { ...w, year: date.getUTCFullYear(), month: date.getUTCMonth(), day: date.getUTCDate() };
}

function daysInMonth(year: number, month: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month + 1, 0);
  return date.getUTCDate();
}

/** Moves to the 1st, adds the months, then caps the old day at the new month's length. */
function addMonths(w: WallClock, months: number): WallClock {
  const index = w.year * 12 + w.month + months;
  const year = Math.floor(index / 12);
  const month = index - year * 12;
  return { ...w, year, month, day: Math.min(w.day, daysInMonth(year, month)) };
}

function isWeekend(w: WallClock): boolean {
  const weekday = (((dayNumber(w) + 4) % 7) + 7) % 7; // the epoch was a Thursday
  return weekday === 0 || weekday === 6;
}

function applyStep(w: WallClock, step: Step): WallClock {
  if (step.kind === 'days') return addDays(w, step.count);
  if (step.kind === 'months') return addMonths(w, step.count);
  let next = addDays(w, 1);
  while (isWeekend(next)) next = addDays(next, 1);
  return next;
}

/**
 * Moves w towards `now` by as many whole steps as land on an earlier calendar day than now's, so a
 * long-overdue task needs a handful of steps instead of one per missed occurrence. Every position
 * it lands on is one the single steps would have reached (or, for weekdays, one from which they
 * continue identically), so the result equals stepping one at a time.
 */
function leapTowards(w: WallClock, step: Step, now: WallClock): WallClock {
  if (step.kind === 'months') {
    // A day above 28 may still be capped by a shorter month; single steps settle it within a year.
    if (w.day > 28) return applyStep(w, step);
    const months = (now.year - w.year) * 12 + (now.month - w.month);
    const leaps = Math.floor(months / step.count) - 1;
    return leaps > 1 ? addMonths(w, leaps * step.count) : applyStep(w, step);
  }
  const span = step.kind === 'days' ? step.count : 7;
  const leaps = Math.floor((dayNumber(now) - dayNumber(w)) / span) - 1;
  return leaps > 1 ? addDays(w, leaps * span) : applyStep(w, step);
}

/** One step of the recurrence from a date; a recurrence that never steps gives the date back. */
export function nextOccurrence(date: Date, recurrence: string): Date {
  const step = stepOf(recurrence);
  if (!step) return new Date(date.getTime());
  return new Date(toTime(applyStep(toWallClock(date), step)));
}

/**
 * The first occurrence after `now`, one step at least from the due date (or from now when the task
 * has no parsable due date), as ISO 8601 UTC text. Null when the task does not repeat, when the
 * recurrence is not one this page knows, or when the next occurrence is not a representable date.
 */
export function computeNextRecurringDueDate(
  dueDate: string | null | undefined,
  recurrence: string | null | undefined,
  now: Date = new Date()
): string | null {
  if (!recurrence || recurrence === 'none') return null;
  const step = stepOf(recurrence);
  if (!step) return null;
  const parsed = dueDate ? new Date(dueDate) : null;
  const start = parsed && !Number.isNaN(parsed.getTime()) ? parsed : now;
  const nowTime = now.getTime();
  const nowWall = toWallClock(now);
  let w = applyStep(toWallClock(start), step);
  for (;;) {
    const time = toTime(w);
    if (Number.isNaN(time)) return null;
    if (time > nowTime) return new Date(time).toISOString();
    w = leapTowards(w, step, nowWall);
  }
}

/**
 * A completed recurring task reopened at its next occurrence. A task that is open, does not repeat,
 * or has no next occurrence is returned unchanged: its completion is then a plain completion.
 */
export function advanceRecurringTask(task: UiTask, now: Date = new Date()): UiTask {
  if (!task.isCompleted || !task.recurrence || task.recurrence === 'none') return task;
  const next = computeNextRecurringDueDate(task.dueDate, task.recurrence, now);
  if (!next) return task;
  return { ...task, dueDate: next, isCompleted: false, completedAt: null };
}

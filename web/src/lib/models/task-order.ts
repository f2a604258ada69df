// The page task order: open before completed, completed newest first, dated before undated,
// dated by due time, undated by manual order, and newest created first when nothing else decides.

import type { UiTask } from './task';

/** Milliseconds of a time text, or null when it is missing or does not parse. */
function timeOf(text: string | null | undefined): number | null {
  if (!text) return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

function hasDueDate(task: UiTask): boolean {
  return typeof task.dueDate === 'string' && task.dueDate !== '';
}

/** Orders two completion times newest first; a missing or unparsable time is earlier than any. */
function newestFirst(a: number | null, b: number | null): number {
  if (a === b) return 0;
  if (a === null) return 1;
  if (b === null) return -1;
  return b - a;
}

type TimeOf = (text: string | null | undefined) => number | null;

function comparingBy(timeOf: TimeOf): (a: UiTask, b: UiTask) => number {
  return (a, b) => {
    if (a.isCompleted !== b.isCompleted) return a.isCompleted ? 1 : -1;
    if (a.isCompleted) {
      const completed = newestFirst(timeOf(a.completedAt ?? a.createdAt), timeOf(b.completedAt ?? b.createdAt));
      if (completed !== 0) return completed;
    }
    const aDated = hasDueDate(a);
    if (aDated !== hasDueDate(b)) return aDated ? -1 : 1;
    if (aDated) {
      const aDue = timeOf(a.dueDate);
      const bDue = timeOf(b.dueDate);
      if (aDue !== null && bDue !== null && aDue !== bDue) return aDue - bDue;
    } else {
      const aOrder = a.sortOrder ?? 0;
      const bOrder = b.sortOrder ?? 0;
      if (aOrder !== bOrder) return aOrder - bOrder;
    }
    const aCreated = timeOf(a.createdAt);
    const bCreated = timeOf(b.createdAt);
    return aCreated !== null && bCreated !== null ? bCreated - aCreated : 0;
  };
}

export const compareTasks = comparingBy(timeOf);

/** A sorted copy; tasks that compare equal keep their previous order. */
export function sortTasks(tasks: readonly UiTask[]): UiTask[] {
  // A long list compares each task many times: each time text is parsed once.
  const known = new Map<string, number | null>();
  const cachedTimeOf: TimeOf = (text) => {
    if (!text) return null;
    let time = known.get(text);
    if (time === undefined) {
      time = timeOf(text);
      known.set(text, time);
    }
    return time;
  };
  return [...tasks].sort(comparingBy(cachedTimeOf));
}

/** The local calendar day of an instant as yyyy-mm-dd, or null for an invalid instant. */
export function localDayKey(date: Date): string | null {
  if (Number.isNaN(date.getTime())) return null;
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${date.getFullYear()}-${month}-${day}`;
}

/**
 * Whether a newly created task is the first one created on the current local day, judged among
 * the tasks held before it was created plus the task itself.
 */
export function isFirstTaskOfLocalDay(before: readonly UiTask[], created: UiTask, now: Date = new Date()): boolean {
  const today = localDayKey(now);
  const todays = [...before.filter((task) => task.id !== created.id), created]
    .filter((task) => localDayKey(new Date(task.createdAt)) === today)
    .sort((a, b) => Date.parse(a.createdAt) - Date.parse(b.createdAt));
  return todays[0]?.id === created.id;
}

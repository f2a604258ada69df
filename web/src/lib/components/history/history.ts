// The completion history: which tasks it shows and in what order, and how they are grouped by
// local calendar day ("Today", "Yesterday", else the date in the user's locale).

import { formatDate } from '$lib/dates/locale';
import type { UiTask } from '$lib/models/task';

export interface HistoryRow {
  task: UiTask;
  time: string; // hh:mm, empty without a time
}

export interface HistoryGroup {
  key: string; // the local day as yyyy-mm-dd, or "unknown"
  title: string;
  rows: HistoryRow[];
}

// Stored times may carry six or nine fractional digits, which Date.parse refuses in some engines.
const FRACTION = /(\.\d{3})\d+/;

/** Milliseconds of the task's completion (else creation) time; 0 when it does not parse. */
export function historySortKey(task: Pick<UiTask, 'completedAt' | 'createdAt'>): number {
  const text = task.completedAt ?? task.createdAt;
  if (!text) return 0;
  const time = Date.parse(text.replace(FRACTION, '$1'));
  return Number.isNaN(time) ? 0 : time;
}

/** The completed tasks, newest first by completion (else creation) time. */
export function completedHistory(tasks: readonly UiTask[]): UiTask[] {
  return tasks
    .filter((task) => task.isCompleted)
    .map((task) => ({ task, key: historySortKey(task) }))
    .sort((a, b) => b.key - a.key)
    .map(({ task }) => task);
}

function taskTime(task: UiTask): Date | null {
  const text = task.completedAt ?? task.createdAt;
  if (!text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

const pad = (value: number) => String(value).padStart(2, '0');
const dayKey = (date: Date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

function dayTitle(date: Date, now: Date, locale?: string): string {
  const key = dayKey(date);
  if (key === dayKey(now)) return 'Today';
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (key === dayKey(yesterday)) return 'Yesterday';
  return formatDate(date, { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' }, locale);
}

/**
 * Groups tasks by the local day of their completion (else creation) time, newest first; tasks
 * without a readable time form the last group, "Unknown".
 */
export function groupHistory(tasks: readonly UiTask[], now: Date, locale?: string): HistoryGroup[] {
  const timed = tasks.map((task) => ({ task, date: taskTime(task) }));
  timed.sort((a, b) => {
    if (!a.date || !b.date) return a.date ? -1 : b.date ? 1 : 0;
    return b.date.getTime() - a.date.getTime();
  });
  const groups = new Map<string, HistoryGroup>();
  for (const { task, date } of timed) {
    const key = date ? dayKey(date) : 'unknown';
    let group = groups.get(key);
    if (!group) {
      group = { key, title: date ? dayTitle(date, now, locale) : 'Unknown', rows: [] };
      groups.set(key, group);
    }
    group.rows.push({ task, time: date ? `${pad(date.getHours())}:${pad(date.getMinutes())}` : '' });
  }
  return [...groups.values()];
}

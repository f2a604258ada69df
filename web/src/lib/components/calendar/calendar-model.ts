// The calendar's arithmetic: day keys, the month grid with each day's markers, which tasks the
// agenda lists, how the selection follows a change of month, and the trackpad swipe. Pure: no
// clock except the "now" the caller passes; every day is a local calendar day.

import { formatDate } from '$lib/dates/locale';
import { inkById } from '$lib/inks/catalogue';
import type { UiTask } from '$lib/models/task';
import { localDayKey } from '$lib/models/task-order';

export const WEEKDAYS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'] as const;

export interface DayMeta {
  hasTasks: true;
  overdue: boolean;
  dots: string[]; // up to three swatches, in task-store order
}

export interface CalendarCell {
  label: number;
  date: Date;
  key: string;
  currentMonth: boolean;
  meta: DayMeta | null;
}

/** The local day key (yyyy-mm-dd) of an instant. */
export const dayKey = (date: Date): string => localDayKey(date) ?? '';

/** The day a key names, at 00:00 local, or null when it is not three numbers. */
export function readDayKey(key: string | null | undefined): Date | null {
  const match = /^(\d{1,6})-(\d{1,2})-(\d{1,2})$/.exec(key ?? '');
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(date.getTime()) ? null : date;
}

export const startOfMonth = (date: Date): Date => new Date(date.getFullYear(), date.getMonth(), 1);
export const addMonths = (month: Date, count: number): Date => new Date(month.getFullYear(), month.getMonth() + count, 1);

// The due instants of a task list, parsed once per list: the store hands out a new array on every
// change, so a list seen again (the next month, another day) is the same list.
const parsedDues = new WeakMap<readonly UiTask[], Float64Array>();

function dueTimes(tasks: readonly UiTask[]): Float64Array {
  let dues = parsedDues.get(tasks);
  if (!dues) {
    dues = Float64Array.from(tasks, (task) => (task.dueDate ? Date.parse(task.dueDate) : NaN));
    parsedDues.set(tasks, dues);
  }
  return dues;
}

/** Each day's markers for the days that start at `starts` (ascending, local midnights, plus the end). */
function markersFor(starts: readonly number[], tasks: readonly UiTask[], now: Date): (DayMeta | null)[] {
  const markers: (DayMeta | null)[] = new Array(starts.length - 1).fill(null);
  const first = starts[0];
  const end = starts[starts.length - 1];
  const nowMs = now.getTime();
  const dues = dueTimes(tasks);
  for (let index = 0; index < tasks.length; index += 1) {
    const due = dues[index]; // NaN for a missing or unreadable date, which no range holds
    if (!(due >= first && due < end)) continue;
    const task = tasks[index];
    let low = 0; // the last day starting at or before the due instant
    let high = starts.length - 2;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= due) low = middle;
      else high = middle - 1;
    }
    const meta = (markers[low] ??= { hasTasks: true, overdue: false, dots: [] });
    if (!task.isCompleted && due < nowMs) meta.overdue = true;
    const swatch = task.ink ? inkById.get(task.ink)?.swatch : undefined;
    if (swatch && meta.dots.length < 3) meta.dots.push(swatch);
  }
  return markers;
}

/**
 * The month's grid from Monday to Sunday: 35 or 42 cells with the neighbouring months' days. Tasks
 * are placed by comparing instants with the cells' local midnights, so a long list costs one
 * parse per task and no calendar arithmetic.
 */
export function buildMonthCells(month: Date, tasks: readonly UiTask[], now: Date): CalendarCell[] {
  const year = month.getFullYear();
  const index = month.getMonth();
  const leading = (new Date(year, index, 1).getDay() + 6) % 7; // Monday 0 … Sunday 6
  const length = new Date(year, index + 1, 0).getDate();
  const count = Math.max(35, Math.ceil((leading + length) / 7) * 7);
  const dates = Array.from({ length: count + 1 }, (_, offset) => new Date(year, index, 1 - leading + offset));
  const markers = markersFor(
    dates.map((date) => date.getTime()),
    tasks,
    now
  );
  return dates.slice(0, count).map((date, cell) => ({
    label: date.getDate(),
    date,
    key: dayKey(date),
    currentMonth: date.getMonth() === index,
    meta: markers[cell]
  }));
}

/** The selected day's tasks, earliest first; completed ones only when asked for. */
export function agendaTasks(tasks: readonly UiTask[], key: string | null, showCompleted: boolean): UiTask[] {
  const day = readDayKey(key);
  if (!day) return [];
  const start = day.getTime();
  const end = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1).getTime();
  const held: { task: UiTask; due: number }[] = [];
  const dues = dueTimes(tasks);
  for (let index = 0; index < tasks.length; index += 1) {
    const due = dues[index];
    const task = tasks[index];
    if (due >= start && due < end && (showCompleted || !task.isCompleted)) held.push({ task, due });
  }
  return held.sort((a, b) => a.due - b.due).map(({ task }) => task);
}

/** The selection after the month shown changed: kept when inside it, else the same day number clamped. */
export function followSelection(selected: string | null, month: Date): string {
  const day = readDayKey(selected);
  if (!day) return dayKey(month);
  if (day.getFullYear() === month.getFullYear() && day.getMonth() === month.getMonth()) return dayKey(day);
  const length = new Date(month.getFullYear(), month.getMonth() + 1, 0).getDate();
  return dayKey(new Date(month.getFullYear(), month.getMonth(), Math.min(day.getDate(), length)));
}

/** "January 2026" in the user's locale. */
export const monthLabel = (month: Date, locale?: string): string => formatDate(month, { month: 'long', year: 'numeric' }, locale);

/** "Thursday, 15 Jan 2026" in the user's locale, or "Select a date". */
export function agendaTitle(key: string | null, locale?: string): string {
  const day = readDayKey(key);
  return day ? formatDate(day, { weekday: 'long', day: 'numeric', month: 'short', year: 'numeric' }, locale) : 'Select a date';
}

export const taskCount = (count: number): string => `${count} ${count === 1 ? 'task' : 'tasks'}`;

export const SWIPE_MIN = 18;
export const SWIPE_RATIO = 1.8;
export const SWIPE_DISTANCE = 90;
export const SWIPE_FORGET_MS = 220;

/**
 * Sums sideways trackpad movement into month steps. `feed` answers whether the event was taken
 * (so the page must not scroll) and which way to move, if a full swipe was reached.
 */
export class SwipeTracker {
  #sum = 0;
  #last = -Infinity;

  feed(event: { deltaX: number; deltaY: number; ctrlKey: boolean }, at: number): { taken: boolean; step: -1 | 0 | 1 } {
    if (event.ctrlKey) return { taken: false, step: 0 }; // pinch zoom
    const sideways = Math.abs(event.deltaX);
    if (sideways < SWIPE_MIN || sideways <= SWIPE_RATIO * Math.abs(event.deltaY)) return { taken: false, step: 0 };
    if (at - this.#last > SWIPE_FORGET_MS) this.#sum = 0;
    this.#last = at;
    this.#sum += event.deltaX;
    if (Math.abs(this.#sum) < SWIPE_DISTANCE) return { taken: true, step: 0 };
    const step = this.#sum > 0 ? 1 : -1;
    this.#sum = 0;
    return { taken: true, step };
  }
}

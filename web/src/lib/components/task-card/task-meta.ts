// What a task card shows about a task's due date: its due state and tone, the short meta text
// beside the date icon, the tooltip, and the timeline bar's progress. Dates are formatted with
// Intl in the given locale (the user's when left out, through the page's locale helper); times
// are judged in the local time zone.
// Pure: the caller passes "now", so a card's texts only change when its task does.

import { dateFormatter } from '$lib/dates/locale';
import { recurrenceLabel, recurrenceShortLabel } from '$lib/dates/recurrence';
import type { UiTask } from '$lib/models/task';
import { computeTimelineProgress, type TimelineProgress } from '$lib/models/task-timeline';
import { dueTime, localMidnight } from '$lib/components/task-list/task-sections';

export type DueState = 'completed' | 'none' | 'overdue' | 'today' | 'upcoming';
export type DueTone = 'warning' | 'default';

export interface TimelineView extends Omit<TimelineProgress, 'state'> {
  state: TimelineProgress['state'] | 'warning';
}

export interface TaskDisplay {
  dueState: DueState;
  dueTone: DueTone;
  hasTime: boolean;
  meta: string;
  tooltip: string;
  timeline: TimelineView;
}

export interface DisplayOptions {
  locale?: string;
  narrow?: boolean; // the window is at most 460 px wide: recurrences use their short code
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const WARNING_AHEAD = 15 * MINUTE;

function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  return dateFormatter(options, locale);
}

/** "Mar 5" */
export function dayForm(date: Date, locale?: string): string {
  return formatter(locale, { month: 'short', day: 'numeric' }).format(date);
}

/** "Mar 5", or "Mar 5 2025" when the year is not the current one. */
export function yearDayForm(date: Date, now: Date, locale?: string): string {
  const day = dayForm(date, locale);
  return date.getFullYear() === now.getFullYear() ? day : `${day} ${date.getFullYear()}`;
}

/** "9:00 AM" */
export function timeForm(date: Date, locale?: string): string {
  return formatter(locale, { timeStyle: 'short' }).format(date);
}

function weekdayForm(date: Date, locale?: string): string {
  return formatter(locale, { weekday: 'short' }).format(date);
}

/**
 * Makes the date formatters the cards use ahead of time. The first formatter of a page loads the
 * locale's data, which takes longer than drawing a card: made while the page is idle, it is not
 * paid by the frame that first draws cards with dates (the list of an account just signed in to).
 */
export function prepareDateForms(locale?: string): void {
  const sample = new Date();
  dayForm(sample, locale);
  timeForm(sample, locale);
  weekdayForm(sample, locale);
}

function hasTimeOfDay(date: Date): boolean {
  return date.getHours() !== 0 || date.getMinutes() !== 0;
}

function plural(count: number, one: string, many: string): string {
  return count === 1 ? `1 ${one} late` : `${count} ${many} late`;
}

/** "2 days late", "1 hr late", "5 mins late": whole units, never below one minute. */
export function latePhrase(pastDueMs: number): string {
  if (pastDueMs >= DAY) return plural(Math.max(1, Math.floor(pastDueMs / DAY)), 'day', 'days');
  if (pastDueMs >= HOUR) return plural(Math.floor(pastDueMs / HOUR), 'hr', 'hrs');
  return plural(Math.max(1, Math.floor(pastDueMs / MINUTE)), 'min', 'mins');
}

export function dueStateOf(task: UiTask, now: Date): DueState {
  if (task.isCompleted) return 'completed';
  const due = dueTime(task);
  if (due === null) return 'none';
  if (due < now.getTime()) return 'overdue';
  if (due >= localMidnight(now) && due < localMidnight(now, 1)) return 'today';
  return 'upcoming';
}

export function dueToneOf(task: UiTask, now: Date): DueTone {
  const due = dueTime(task);
  if (due === null || !hasTimeOfDay(new Date(due))) return 'default';
  const ahead = due - now.getTime();
  return ahead > 0 && ahead <= WARNING_AHEAD ? 'warning' : 'default';
}

function withTime(base: string, date: Date, locale?: string): string {
  return hasTimeOfDay(date) ? `${base} · ${timeForm(date, locale)}` : base;
}

function metaText(task: UiTask, state: DueState, due: Date | null, now: Date, options: DisplayOptions): string {
  const { locale } = options;
  if (state === 'completed') {
    if (!due) return 'Completed';
    return `Completed · ${hasTimeOfDay(due) ? timeForm(due, locale) : dayForm(due, locale)}`;
  }
  if (!due) {
    if (!task.recurrence || task.recurrence === 'none') return '';
    return options.narrow ? recurrenceShortLabel(task.recurrence) : recurrenceLabel(task.recurrence);
  }
  if (state === 'overdue') return latePhrase(now.getTime() - due.getTime());
  if (state === 'today') return withTime('Today', due, locale);
  const days = Math.ceil((due.getTime() - now.getTime()) / DAY);
  const label = days === 1 ? 'Tomorrow' : days <= 7 ? weekdayForm(due, locale) : dayForm(due, locale);
  return `${label} · ${hasTimeOfDay(due) ? timeForm(due, locale) : dayForm(due, locale)}`;
}

function tooltipText(state: DueState, due: Date | null, now: Date, locale?: string): string {
  if (!due) return '';
  const prefix = state === 'completed' || state === 'overdue' ? 'Was due ' : 'Due ';
  return prefix + withTime(yearDayForm(due, now, locale), due, locale);
}

export function describeTask(task: UiTask, now: Date, options: DisplayOptions = {}): TaskDisplay {
  const dueMs = dueTime(task);
  const due = dueMs === null ? null : new Date(dueMs);
  const dueState = dueStateOf(task, now);
  const dueTone = dueToneOf(task, now);
  const created = new Date(task.createdAt);
  const progress = computeTimelineProgress(task, Number.isNaN(created.getTime()) ? now : created, due, now);
  const timeline: TimelineView =
    progress.state === 'default' && dueTone === 'warning' ? { ...progress, state: 'warning' } : progress;
  return {
    dueState,
    dueTone,
    hasTime: due !== null && hasTimeOfDay(due),
    meta: metaText(task, dueState, due, now, options),
    tooltip: tooltipText(dueState, due, now, options.locale),
    timeline
  };
}

// What the schedule picker understands and offers: its quick picks, the typed-text reading (a
// time alone, a date phrase, a repeat phrase), the row list that the keys walk, and the choice a
// save reports. Pure: every function takes "now" and the current due date; all calendar steps are
// taken in the local time zone with Date's local setters, so they keep the wall-clock time across
// DST changes.

import { parseSmartDue } from '$lib/dates/date-phrases';
import { formatDate } from '$lib/dates/locale';
import { buildCustomRecurrence, recurrenceLabel, recurrenceShortLabel, type CustomRecurrenceUnit } from '$lib/dates/recurrence';

export type QuickPickId = 'none' | 'today' | 'tomorrow' | 'weekend' | 'next-week' | 'next-month';

export interface QuickPick {
  id: QuickPickId;
  label: string;
  kind: 'clear' | 'quick';
}

export const quickPicks: readonly QuickPick[] = [
  { id: 'none', label: 'No date', kind: 'clear' },
  { id: 'today', label: 'Today', kind: 'quick' },
  { id: 'tomorrow', label: 'Tomorrow', kind: 'quick' },
  { id: 'weekend', label: 'Weekend', kind: 'quick' },
  { id: 'next-week', label: 'Next week', kind: 'quick' },
  { id: 'next-month', label: 'Next month', kind: 'quick' }
];

export interface ScheduleSuggestion {
  id: 'parsed' | 'repeat';
  label: string;
  kind: 'parsed' | 'repeat';
  date: Date | null; // set for a parsed suggestion
  suggestedRecurrence: string | null; // null when the text names no repeat
}

export interface ScheduleChoice {
  dueDate: string; // ISO 8601 UTC with milliseconds
  recurrence: string;
}

export type ScheduleRow = { type: 'suggestion'; suggestion: ScheduleSuggestion } | { type: 'pick'; pick: QuickPick };

export const DEFAULT_HOUR = 17;
export const TIME_OPTIONS: readonly (readonly [number, number])[] = [[9, 0], [12, 0], [17, 0], [20, 0]];
export const REPEAT_OPTIONS = ['none', 'custom', 'daily', 'weekdays', 'weekly', 'monthly'] as const;
export const CUSTOM_UNITS: readonly CustomRecurrenceUnit[] = ['day', 'week', 'month'];
export const COULD_NOT_READ = "Couldn't understand that date.";

export function hasTime(date: Date): boolean {
  return date.getHours() !== 0 || date.getMinutes() !== 0;
}

/** A copy of the date at the given local time of day. */
export function atTime(date: Date, hours: number, minutes: number): Date {
  const copy = new Date(date);
  copy.setHours(hours, minutes, 0, 0);
  return copy;
}

/** A copy moved by whole local days, keeping the time of day. */
export function shiftDays(date: Date, days: number): Date {
  const copy = new Date(date);
  copy.setDate(copy.getDate() + days);
  return copy;
}

/** Midnight counts as "no time chosen": such a date is saved at the picker's default 17:00. */
export function withDefaultTime(date: Date): Date {
  return hasTime(date) ? new Date(date) : atTime(date, DEFAULT_HOUR, 0);
}

export function scheduleChoice(date: Date, recurrence: string): ScheduleChoice {
  return { dueDate: withDefaultTime(date).toISOString(), recurrence };
}

/** "Thu, 15 Jan" in the user's locale. */
export function dateLabel(date: Date, locale?: string): string {
  return formatDate(date, { weekday: 'short', day: '2-digit', month: 'short' }, locale);
}

/** "17:00" (or "05:00 PM"); a date at midnight shows the default time it would be saved at. */
export function timeLabel(date: Date, locale?: string): string {
  return formatDate(withDefaultTime(date), { hour: '2-digit', minute: '2-digit' }, locale);
}

export function repeatLabel(recurrence: string): string {
  return recurrence === 'none' ? 'Off' : recurrenceLabel(recurrence);
}

export function repeatShortLabel(recurrence: string): string {
  return recurrence === 'none' ? 'Off' : recurrenceShortLabel(recurrence);
}

/** The date a quick pick stands for (null for "No date"), at the current time of day or 17:00. */
export function quickPickDate(id: QuickPickId, now: Date, current: Date | null): Date | null {
  if (id === 'none') return null;
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (id === 'tomorrow') day.setDate(day.getDate() + 1);
  else if (id === 'next-week') day.setDate(day.getDate() + 7);
  else if (id === 'next-month') day.setMonth(day.getMonth() + 1); // a missing day runs over
  else if (id === 'weekend') day.setDate(day.getDate() + ((6 - day.getDay() + 7) % 7));
  return current && hasTime(current) ? atTime(day, current.getHours(), current.getMinutes()) : atTime(day, DEFAULT_HOUR, 0);
}

// A repeat is read only from words that say so ("every …", "daily", "weekly", "weekdays",
// "monthly", "biweekly"): a one-off phrase such as "next week" or "in 3 days" must not make the
// task repeat.
const EVERY_N = /\bevery\s+(\d+)\s+(day|week|month)s?\b/;
const REPEAT_RULES: readonly [RegExp, (match: RegExpExecArray) => string][] = [
  [/\b(?:every\s+weekday|weekdays)\b/, () => 'weekdays'],
  [/\b(?:every\s+week|weekly)\b/, () => 'weekly'],
  [/\bevery\s+(\d+)\s+(day)s?\b/, (m) => buildCustomRecurrence('day', Number(m[1]))],
  [/\b(?:every\s+day|daily)\b/, () => 'daily'],
  [/\b(?:every\s+month|monthly)\b/, () => 'monthly'],
  [EVERY_N, (m) => buildCustomRecurrence(m[2] as CustomRecurrenceUnit, Number(m[1]))],
  [/\bbiweekly\b/, () => buildCustomRecurrence('week', 2)]
];

/** The repeat a typed text asks for, or "none". */
export function readRecurrence(text: string): string {
  const lower = text.toLowerCase();
  for (const [pattern, build] of REPEAT_RULES) {
    const match = pattern.exec(lower);
    if (match) return build(match);
  }
  return 'none';
}

const AM_PM = /\b(\d{1,2})(?::(\d{2}))?\s*(am|pm)\b/i;
const CLOCK = /(?:^|[^\d])(\d{1,2}):(\d{2})(?:$|[^\d])/;
const TIME_WORDS = /\b(tonight|eod|cob)\b/i;
const DATE_WORDS = [
  /\b(today|tomorrow|tmrw|tonight|next week|next month|next year)\b/i,
  /\b(sun(day)?|mon(day)?|tue(s|sday)?|wed(nesday)?|thu(r|rs|rsday)?|fri(day)?|sat(urday)?)\b/i,
  /\b(jan(uary)?|feb(ruary)?|mar(ch)?|apr(il)?|may|jun(e)?|jul(y)?|aug(ust)?|sep(tember)?|oct(ober)?|nov(ember)?|dec(ember)?)\b/i,
  /\b\d{4}-\d{2}-\d{2}\b/,
  /\b\d{1,2}\/\d{1,2}(?:\/\d{2,4})?\b/
];

export function namesTime(text: string): boolean {
  return AM_PM.test(text) || CLOCK.test(text) || TIME_WORDS.test(text);
}

export function namesDate(text: string): boolean {
  return DATE_WORDS.some((pattern) => pattern.test(text));
}

/** The time of day a text names on its own, or null. */
export function readTimeOfDay(text: string): [number, number] | null {
  const lower = text.toLowerCase();
  if (/\btonight\b/.test(lower)) return [21, 0];
  if (/\b(eod|cob)\b|close of business|end of day/.test(lower)) return [DEFAULT_HOUR, 0];
  const amPm = AM_PM.exec(lower);
  if (amPm) {
    const hour = Number(amPm[1]);
    const minute = Number(amPm[2] ?? 0);
    if (hour < 1 || hour > 12 || minute > 59) return null;
    return [(hour % 12) + (amPm[3] === 'pm' ? 12 : 0), minute];
  }
  const clock = CLOCK.exec(lower);
  if (!clock) return null;
  const hour = Number(clock[1]);
  const minute = Number(clock[2]);
  return hour <= 23 && minute <= 59 ? [hour, minute] : null;
}

function parsed(date: Date, recurrence: string, locale?: string): ScheduleSuggestion {
  return {
    id: 'parsed',
    kind: 'parsed',
    label: `${dateLabel(date, locale)} · ${timeLabel(date, locale)}`,
    date,
    suggestedRecurrence: recurrence === 'none' ? null : recurrence
  };
}

export interface TypedReading {
  suggestion: ScheduleSuggestion | null;
  error: string | null;
}

/** Reads the picker's text field against the task's current due date. */
export function readTyped(text: string, current: Date | null, now: Date, locale?: string): TypedReading {
  const trimmed = text.trim();
  if (!trimmed) return { suggestion: null, error: null };
  const recurrence = readRecurrence(trimmed);
  const timed = namesTime(trimmed);
  if (current && timed && !namesDate(trimmed)) {
    const time = readTimeOfDay(trimmed);
    if (time) return { suggestion: parsed(atTime(current, time[0], time[1]), recurrence, locale), error: null };
  }
  const smart = parseSmartDue(trimmed, now);
  const instant = smart ? new Date(smart.isoDate) : null;
  if (!instant || Number.isNaN(instant.getTime())) {
    if (!smart && current && recurrence !== 'none') {
      return {
        suggestion: { id: 'repeat', kind: 'repeat', label: `Repeat: ${recurrenceLabel(recurrence)}`, date: null, suggestedRecurrence: recurrence },
        error: null
      };
    }
    return { suggestion: null, error: COULD_NOT_READ };
  }
  return { suggestion: parsed(timed ? instant : atTime(instant, DEFAULT_HOUR, 0), recurrence, locale), error: null };
}

/** How well a quick pick matches typed text: lower is better, 100 is no match. */
export function pickScore(pick: QuickPick, text: string): number {
  const query = text.trim().toLowerCase();
  const label = pick.label.toLowerCase();
  if (label.startsWith(query) || pick.id.startsWith(query)) return 0;
  if (label.includes(query) || pick.id.includes(query)) return 2;
  if (query === 'next' && (pick.id === 'next-week' || pick.id === 'next-month')) return 1;
  if ((query === 'no' || query === 'none' || query === 'clear') && pick.id === 'none') return 1;
  return 100;
}

/** The rows the arrow keys walk: the suggestion, then the three best picks (all six with no text). */
export function scheduleRows(text: string, suggestion: ScheduleSuggestion | null): ScheduleRow[] {
  const rows: ScheduleRow[] = suggestion ? [{ type: 'suggestion', suggestion }] : [];
  const picks = text.trim()
    ? quickPicks
        .map((pick, index) => ({ pick, index, score: pickScore(pick, text) }))
        .sort((a, b) => a.score - b.score || a.index - b.index)
        .slice(0, 3)
        .map((entry) => entry.pick)
    : quickPicks;
  return [...rows, ...picks.map((pick) => ({ type: 'pick' as const, pick }))];
}

// Turning a typed line into a task: the ink tag, the date phrase and the recurrence words are read
// out of the text. The ink tag and the date phrase are cut from the title; recurrence words stay.

import { parseSmartDue } from '$lib/dates/date-phrases';
import { buildCustomRecurrence, type CustomRecurrenceUnit } from '$lib/dates/recurrence';
import { isInkId } from '$lib/inks/catalogue';
import { extractInkTag } from '$lib/inks/ink-words';

export interface ComposedTask {
  title: string;
  dueDate: string | null;
  recurrence: string;
  ink: string | null;
}

export interface ComposeOptions {
  now: Date;
  inkCount: number; // palette size
  inkFilter: string; // "all", "none" or an ink id: new tasks take the ink the list is filtered by
  chosenInk: string | null; // picked from the # menu; wins over a typed tag
}

const RECURRENCE_RULES: ReadonlyArray<[RegExp, (match: RegExpMatchArray) => string]> = [
  [/\bevery\s+day(s)?\b|\bdaily\b/, () => 'daily'],
  [/\bevery\s+week(day)?s\b|\bweekdays?\b/, () => 'weekdays'],
  [/\bevery\s+week\b|\bweekly\b/, () => 'weekly'],
  [/\bbiweekly\b|\bfortnight\b/, () => 'custom:week:2'],
  [/\bevery\s+month\b|\bmonthly\b/, () => 'monthly'],
  [/\bevery\s+year\b|\byearly\b|\bannually\b/, () => 'yearly'],
  [/\bevery\s+other\s+(day|week|month)s?\b/, (m) => buildCustomRecurrence(m[1] as CustomRecurrenceUnit, 2)],
  [/\bevery\s+(\d+(?:\.\d+)?)\s*(day|week|month)s?\b/, (m) => buildCustomRecurrence(m[2] as CustomRecurrenceUnit, Number(m[1]))]
];

/** The recurrence a text names ("every other week", "daily", ...), or null. */
export function detectRecurrence(text: string): string | null {
  const lower = text.toLowerCase();
  for (const [pattern, build] of RECURRENCE_RULES) {
    const match = lower.match(pattern);
    if (match) return build(match);
  }
  return null;
}

/** The task a submitted line makes, or null for a blank line. */
export function composeTask(typed: string, options: ComposeOptions): ComposedTask | null {
  let text = typed.trim();
  if (!text) return null;
  const defaultInk = isInkId(options.inkFilter) ? options.inkFilter : null;
  const tag = extractInkTag(text, { inkCount: options.inkCount });
  // A line that is nothing but a tag keeps the tag as its title.
  if (tag.cleanedText !== '') text = tag.cleanedText;
  const ink = options.chosenInk ?? tag.inkId ?? defaultInk;
  let dueDate: string | null = null;
  const due = parseSmartDue(text, options.now);
  if (due?.isoDate) {
    dueDate = due.isoDate;
    text = due.cleanedText;
  }
  return { title: text, dueDate, recurrence: detectRecurrence(text) ?? 'none', ink };
}

// Finds English date and time phrases in free text and turns them into
// instants. Pure: no state, no I/O. All calendar arithmetic happens in the
// machine's local time zone; instants leave as ISO 8601 UTC text.
//
// Phrases are collected by a fixed sequence of passes. Each pass scans the
// whole text left to right; a phrase may take a time written right after or
// before it (folding), and is kept only when its folded range overlaps no
// range an earlier phrase kept (claiming). Every pattern is free of nested
// quantifiers, and claiming marks characters in a flat array, so one call is
// linear in the length of the text.

/** One phrase found in a text; indices count UTF-16 code units. */
export interface DateMatch {
  start: number;
  end: number;
  raw: string;
  /** The instant as ISO 8601 UTC text with milliseconds and Z. */
  isoDate: string;
}

/** The phrase `parseSmartDue` chose, and the text with that phrase cut out. */
export interface SmartDue {
  isoDate: string;
  cleanedText: string;
  raw: string;
}

const MONTHS: Record<string, number> = {
  january: 0, jan: 0, february: 1, feb: 1, march: 2, mar: 2, april: 3, apr: 3,
  may: 4, june: 5, jun: 5, july: 6, jul: 6, august: 7, aug: 7,
  september: 8, sept: 8, sep: 8, october: 9, oct: 9, november: 10, nov: 10,
  december: 11, dec: 11
};

const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];

const DEFAULT_HOUR = 9;
const MINUTE_MS = 60_000;
/** A dated phrase this far in the past still counts as meant for now. */
const GRACE_MS = 360 * MINUTE_MS;
const FOLD_AFTER_WINDOW = 40;
const FOLD_BEFORE_WINDOW = 32;

const WEEKDAY_WORDS = 'sunday|monday|tuesday|wednesday|thursday|friday|saturday|sun|mon|tue|tues|wed|thu|thur|thurs|fri|sat';

const ISO_DATE = /\b(\d{4})-(\d{2})-(\d{2})\b/g;
const MONTH_DAY = new RegExp(
  '\\b(january|jan|february|feb|march|mar|april|apr|may|june|jun|july|jul|august|aug|' +
    'september|sept|sep|october|oct|november|nov|december|dec)[\\s.-]+(\\d{1,2})' +
    '(?:st|nd|rd|th)?(?:,\\s*(\\d{2,4}))?\\b',
  'gi'
);
const SLASH_DATE = /\b(\d{1,2})\/(\d{1,2})(?:\/(\d{2,4}))?\b/g;
const NEXT_WEEKDAY = new RegExp(`\\bnext\\s+(${WEEKDAY_WORDS})\\b`, 'gi');
const RELATIVE_WORD = /\b(today|tomorrow|tmrw|tonight|next week|next month|next year)\b/gi;
const AMOUNT_UNIT =
  /\b(?:in\s+)?((?:\d+(?:\.\d+)?)|(?:half(?:\s+an?)?|quarter))\s*(minutes?|mins?|min|m|hours?|hrs?|hr|h|days?|d|weeks?|w|months?|mos?|mo|years?|yrs?|y)\b/gi;
const EVERY_WEEKDAY = /\b(?:every\s+weekday|weekdays)\s*(?:at\s*)?(\d{1,2})(?::(\d{2}))?\s*(am|pm)?\b/gi;
const AFTER_LUNCH = /\bafter\s+lunch\b/gi;
const END_OF_DAY = /\b(end\s+of\s+day|eod|cob|close\s+of\s+business)\b/gi;
const WEEKDAY_NAME = new RegExp(`\\b(${WEEKDAY_WORDS})\\b`, 'gi');
const BARE_TIME = /(?:^|[^\d])(?:at\s*)?(\d{1,2})(?::(\d{2}))?\s*(am|pm)?/gi;

// Folding looks only into short windows, so these run in constant time.
const TIME_AFTER = /^\s*(?:at|@)?\s*(\d{1,2})(?::(\d{2}))?\s*(am|pm)?/i;
const TIME_BEFORE = /(\d{1,2})(?::(\d{2}))?\s*(am|pm)?\s*(?:o'clock|hrs|hours|on|,)?\s*$/i;

/**
 * A quick test that is false only for text in which `findDateMatches` finds nothing: every phrase
 * holds a digit followed (after blanks) by a time, unit or date separator, or starts with one of
 * these words. Keep it in step with the patterns above; callers use it to skip the finder.
 */
const MAY_HOLD_PHRASE =
  /\d\s*[-/:a-z]|\b(?:today|tomorrow|tmrw|tonight|next|half|quarter|after|end|eod|cob|close|every|weekdays|sun|mon|tue|wed|thu|fri|sat|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)/i;

export function mayHoldDatePhrase(text: string): boolean {
  return MAY_HOLD_PHRASE.test(text);
}

interface WallTime {
  hour: number;
  minute: number;
}

/**
 * Reads an hour, optional minutes and an optional am/pm. A bare hour is never
 * a time: minutes or am/pm must be present.
 */
function readTime(hourText: string, minuteText?: string, meridiem?: string): WallTime | null {
  if (minuteText === undefined && meridiem === undefined) return null;
  let hour = Number(hourText);
  const minute = minuteText === undefined ? 0 : Number(minuteText);
  if (hour > 23 || minute > 59) return null;
  if (meridiem !== undefined) {
    if (hour > 12) return null;
    const pm = meridiem.toLowerCase() === 'pm';
    if (pm && hour !== 12) hour += 12;
    if (!pm && hour === 12) hour = 0;
  }
  return { hour, minute };
}

function atTime(date: Date, hour: number, minute: number): Date {
  const copy = new Date(date.getTime());
  copy.setHours(hour, minute, 0, 0);
  return copy;
}

function addDays(date: Date, days: number): Date {
  const copy = new Date(date.getTime());
  copy.setDate(copy.getDate() + days);
  return copy;
}

/**
 * A local date at 09:00. Built through setFullYear because the Date
 * constructor maps years 0..99 to 1900..1999. A day past the month's end runs
 * into the next month.
 */
function localDate(year: number, month: number, day: number): Date {
  const date = new Date(2000, 0, 1, 12);
  date.setFullYear(year, month, day);
  date.setHours(DEFAULT_HOUR, 0, 0, 0);
  return date;
}

function writtenYear(text: string | undefined, now: Date): number {
  if (text === undefined) return now.getFullYear();
  const value = Number(text);
  return value < 100 ? Math.floor(now.getFullYear() / 100) * 100 + value : value;
}

/** Moves a date more than the grace period in the past one year later. */
function rollForward(date: Date, now: Date): Date {
  if (date.getTime() >= now.getTime() - GRACE_MS) return date;
  const later = new Date(date.getTime());
  later.setFullYear(later.getFullYear() + 1);
  return later;
}

function weekdayIndex(word: string): number {
  const lower = word.toLowerCase();
  const prefix = lower.slice(0, 3);
  return WEEKDAYS.findIndex((name) => name === lower || name.startsWith(prefix));
}

function daysUntil(weekday: number, now: Date): number {
  return (weekday - now.getDay() + 7) % 7;
}

/** Today at the given time, or tomorrow when that is not after now. */
function nextAt(now: Date, hour: number, minute: number): Date {
  const today = atTime(now, hour, minute);
  return today.getTime() > now.getTime() ? today : addDays(today, 1);
}

function isWeekend(date: Date): boolean {
  const day = date.getDay();
  return day === 0 || day === 6;
}

function skipWeekend(date: Date): Date {
  let day = date;
  while (isWeekend(day)) day = addDays(day, 1);
  return day;
}

function amountValue(text: string): number {
  const amount = text.toLowerCase().replace(/\s+an?$/, '');
  if (amount.startsWith('half')) return 0.5;
  if (amount.startsWith('quarter')) return 0.25;
  return Number(amount);
}

/** The instant an amount and unit name, or null for an amount not above 0. */
function amountFromNow(amountText: string, unitText: string, now: Date): Date | null {
  const amount = amountValue(amountText);
  if (!(amount > 0)) return null;
  const unit = unitText.toLowerCase();
  const minutes = unit === 'm' || unit.startsWith('min') ? amount : unit.startsWith('h') ? amount * 60 : null;
  if (minutes !== null) {
    // The minute count is truncated toward zero; seconds and milliseconds stay.
    // Adding elapsed time keeps "in 2 hours" two real hours across a DST change.
    const current = now.getMinutes();
    const shift = Math.trunc(current + minutes) - current;
    return new Date(now.getTime() + shift * MINUTE_MS);
  }
  const morning = atTime(now, DEFAULT_HOUR, 0);
  if (unit.startsWith('d')) return addDays(morning, Math.round(amount));
  if (unit.startsWith('w')) return addDays(morning, Math.round(amount * 7));
  if (unit.startsWith('mo')) {
    morning.setMonth(morning.getMonth() + Math.round(amount));
    return morning;
  }
  morning.setFullYear(morning.getFullYear() + Math.round(amount));
  return morning;
}

function relativeWord(word: string, now: Date): Date {
  switch (word.toLowerCase()) {
    case 'today':
      return atTime(now, DEFAULT_HOUR, 0);
    case 'tomorrow':
    case 'tmrw':
      return addDays(atTime(now, DEFAULT_HOUR, 0), 1);
    case 'tonight':
      return atTime(now, 21, 0);
    case 'next week':
      return addDays(atTime(now, DEFAULT_HOUR, 0), 7);
    case 'next month':
      return localDate(now.getFullYear(), now.getMonth() + 1, 1);
    default:
      return localDate(now.getFullYear() + 1, 0, 1);
  }
}

/** A slash date that reads as a rating (4.5/5) or a score before a colon ((7/10): ...). */
function isRatingOrScore(text: string, match: RegExpExecArray): boolean {
  const start = match.index;
  const end = start + match[0].length;
  if (start >= 2 && text[start - 1] === '.' && isDigit(text.charCodeAt(start - 2))) return true;
  if (Number(match[2]) !== 10 || text[start - 1] !== '(' || text[end] !== ')') return false;
  // Step over white space by hand: slicing the rest of the text here would
  // make a page full of scores quadratic.
  let next = end + 1;
  while (next < text.length && /\s/.test(text[next])) next++;
  return text[next] === ':';
}

function isDigit(code: number): boolean {
  return code >= 48 && code <= 57;
}

/** How a pass treats one match: its instant, or null when it names none. */
type Resolver = (match: RegExpExecArray, text: string, now: Date) => Date | null;

interface Pass {
  pattern: RegExp;
  resolve: Resolver;
  folds: boolean;
  /** Month-name and slash dates move a year on when the folded instant is long past. */
  rolls?: boolean;
  /** Where the phrase starts inside the match; the whole match by default. */
  phraseStart?: (match: RegExpExecArray) => number;
}

const PASSES: Pass[] = [
  {
    pattern: ISO_DATE,
    folds: true,
    resolve: (m) => {
      const month = Number(m[2]);
      const day = Number(m[3]);
      if (month < 1 || month > 12 || day < 1 || day > 31) return null;
      return localDate(Number(m[1]), month - 1, day);
    }
  },
  {
    pattern: MONTH_DAY,
    folds: true,
    rolls: true,
    resolve: (m, _text, now) => {
      const day = Number(m[2]);
      if (day < 1 || day > 31) return null;
      return localDate(writtenYear(m[3], now), MONTHS[m[1].toLowerCase()], day);
    }
  },
  {
    pattern: SLASH_DATE,
    folds: true,
    rolls: true,
    resolve: (m, text, now) => {
      if (isRatingOrScore(text, m)) return null;
      const month = Number(m[1]);
      const day = Number(m[2]);
      if (month < 1 || month > 12 || day < 1 || day > 31) return null;
      return localDate(writtenYear(m[3], now), month - 1, day);
    }
  },
  {
    pattern: NEXT_WEEKDAY,
    folds: true,
    resolve: (m, _text, now) => {
      const ahead = daysUntil(weekdayIndex(m[1]), now);
      return addDays(atTime(now, DEFAULT_HOUR, 0), ahead === 0 ? 7 : ahead);
    }
  },
  {
    pattern: RELATIVE_WORD,
    folds: true,
    resolve: (m, _text, now) => relativeWord(m[1], now)
  },
  {
    pattern: AMOUNT_UNIT,
    folds: true,
    resolve: (m, _text, now) => amountFromNow(m[1], m[2], now)
  },
  {
    pattern: EVERY_WEEKDAY,
    folds: true,
    resolve: (m, _text, now) => {
      const time = readTime(m[1], m[2], m[3]);
      if (time === null) return null;
      const first = atTime(skipWeekend(now), time.hour, time.minute);
      return first.getTime() > now.getTime() ? first : skipWeekend(addDays(first, 1));
    }
  },
  {
    pattern: AFTER_LUNCH,
    folds: false,
    resolve: (_m, _text, now) => nextAt(now, 13, 30)
  },
  {
    pattern: END_OF_DAY,
    folds: false,
    resolve: (_m, _text, now) => nextAt(now, 17, 0)
  },
  {
    pattern: WEEKDAY_NAME,
    folds: true,
    resolve: (m, _text, now) => addDays(atTime(now, DEFAULT_HOUR, 0), daysUntil(weekdayIndex(m[1]), now))
  },
  {
    pattern: BARE_TIME,
    folds: false,
    resolve: (m, _text, now) => {
      const time = readTime(m[1], m[2], m[3]);
      return time === null ? null : nextAt(now, time.hour, time.minute);
    },
    // The leading character and any "at" stay outside: the phrase starts at
    // the first digit, and nothing before it in the match is a digit.
    phraseStart: (m) => m.index + m[0].search(/\d/)
  }
];

interface Phrase {
  start: number;
  end: number;
  date: Date;
}

/**
 * Sets the time written right after the phrase, else right before it, and
 * widens the phrase over it. The date is changed in place.
 */
function foldTime(text: string, phrase: Phrase): void {
  const after = TIME_AFTER.exec(text.slice(phrase.end, phrase.end + FOLD_AFTER_WINDOW));
  const afterTime = after && readTime(after[1], after[2], after[3]);
  if (after && afterTime) {
    phrase.date.setHours(afterTime.hour, afterTime.minute, 0, 0);
    phrase.end += after[0].length;
    return;
  }
  const windowStart = Math.max(0, phrase.start - FOLD_BEFORE_WINDOW);
  const before = TIME_BEFORE.exec(text.slice(windowStart, phrase.start));
  const beforeTime = before && readTime(before[1], before[2], before[3]);
  if (before && beforeTime) {
    phrase.date.setHours(beforeTime.hour, beforeTime.minute, 0, 0);
    phrase.start = windowStart + before.index;
  }
}

/** Character-level record of accepted ranges; touching ranges do not overlap. */
class Claims {
  private readonly taken: Uint8Array;

  constructor(length: number) {
    this.taken = new Uint8Array(length);
  }

  /** Takes the range when it is not empty and overlaps nothing taken. */
  claim(start: number, end: number): boolean {
    if (end <= start) return false;
    for (let i = start; i < end; i++) if (this.taken[i]) return false;
    this.taken.fill(1, start, end);
    return true;
  }
}

function isValid(date: Date): boolean {
  return !Number.isNaN(date.getTime());
}

/**
 * Every date phrase of the text, sorted by start. A phrase whose instant is
 * not a valid date is left out; this never throws.
 */
export function findDateMatches(text: string, now: Date = new Date()): DateMatch[] {
  if (text.length === 0) return [];
  const claims = new Claims(text.length);
  const found: DateMatch[] = [];
  for (const pass of PASSES) {
    const pattern = pass.pattern;
    pattern.lastIndex = 0;
    for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
      const date = pass.resolve(match, text, now);
      if (date === null || !isValid(date)) continue;
      const phrase: Phrase = {
        start: pass.phraseStart ? pass.phraseStart(match) : match.index,
        end: match.index + match[0].length,
        date
      };
      if (pass.folds) foldTime(text, phrase);
      if (pass.rolls) phrase.date = rollForward(phrase.date, now);
      if (!isValid(phrase.date) || !claims.claim(phrase.start, phrase.end)) continue;
      found.push({
        start: phrase.start,
        end: phrase.end,
        raw: text.slice(phrase.start, phrase.end),
        isoDate: phrase.date.toISOString()
      });
    }
  }
  return found.sort((a, b) => a.start - b.start);
}

/** The text without the phrase, its white space tidied. */
function cutOut(text: string, start: number, end: number): string {
  const before = text.slice(0, start).trimEnd();
  const after = text.slice(end).trimStart();
  const joined = before && after ? `${before} ${after}` : before || after;
  return joined.replace(/\s{2,}/g, ' ').trim();
}

/**
 * The phrase that best names a due date: the earliest one not more than six
 * hours in the past, else the earliest of all. Null when the text holds none.
 */
export function parseSmartDue(text: string, now: Date = new Date()): SmartDue | null {
  const matches = findDateMatches(text, now);
  if (matches.length === 0) return null;
  const timed = matches.map((match) => ({ match, time: Date.parse(match.isoDate) }));
  // Array sort is stable, so equal instants keep their left-to-right order.
  timed.sort((a, b) => a.time - b.time);
  const threshold = now.getTime() - GRACE_MS;
  const chosen = (timed.find((entry) => entry.time >= threshold) ?? timed[0]).match;
  const cleaned = cutOut(text, chosen.start, chosen.end);
  return {
    isoDate: chosen.isoDate,
    cleanedText: cleaned || text.trim(),
    raw: chosen.raw
  };
}

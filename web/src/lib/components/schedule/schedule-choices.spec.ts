import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  COULD_NOT_READ,
  quickPickDate,
  quickPicks,
  readTyped,
  scheduleChoice,
  scheduleRows,
  type QuickPickId
} from './schedule-choices';

// Local wall-clock time as [year, month (1-12), day, hour, minute].
type Wall = [number, number, number, number, number];
const local = ([y, m, d, h, min]: Wall) => new Date(y, m - 1, d, h, min);
const wall = (date: Date): Wall => [date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getHours(), date.getMinutes()];

// Wednesday 14 January 2026, 10:00 local.
const NOW: Wall = [2026, 1, 14, 10, 0];
const FRIDAY_9: Wall = [2026, 1, 16, 9, 0];

// Each table runs in two zones on either side of UTC (one with a half-hour offset), so a slip
// between local and UTC days shows up.
describe.each(['America/New_York', 'Australia/Adelaide'])('in %s', (zone) => {
  beforeAll(() => vi.stubEnv('TZ', zone));
  afterAll(() => vi.unstubAllEnvs());

  // [typed text, the task's due date, suggested local time, suggested repeat, or the error]
  it.each<[string, Wall | null, Wall | null, string | null, string | null]>([
    ['fri 5pm', null, [2026, 1, 16, 17, 0], null, null],
    ['tomorrow', null, [2026, 1, 15, 17, 0], null, null], // no time named: 17:00, not the parser's 09:00
    ['in 2 hours', null, [2026, 1, 14, 17, 0], null, null],
    ['tonight', null, [2026, 1, 14, 21, 0], null, null],
    ['3pm', FRIDAY_9, [2026, 1, 16, 15, 0], null, null], // a time alone keeps the task's day
    ['15:30', FRIDAY_9, [2026, 1, 16, 15, 30], null, null],
    ['12am', FRIDAY_9, [2026, 1, 16, 0, 0], null, null],
    ['eod', FRIDAY_9, [2026, 1, 16, 17, 0], null, null],
    ['every 3 days', null, [2026, 1, 17, 17, 0], 'custom:day:3', null],
    ['tomorrow weekly', null, [2026, 1, 15, 17, 0], 'weekly', null],
    ['fri every 2 weeks', null, [2026, 1, 16, 17, 0], 'custom:week:2', null],
    ['mon biweekly', null, [2026, 1, 19, 17, 0], 'custom:week:2', null],
    // One-off phrases name no repeat.
    ['next week', null, [2026, 1, 21, 17, 0], null, null],
    ['in 3 days', null, [2026, 1, 17, 17, 0], null, null],
    ['tom', null, null, null, COULD_NOT_READ],
    ['weekly', null, null, null, COULD_NOT_READ], // a repeat without a date to repeat
    ['13pm', FRIDAY_9, null, null, COULD_NOT_READ]
  ])('%s (due %j) suggests %j repeating %s', (text, due, expected, recurrence, error) => {
    const reading = readTyped(text, due && local(due), local(NOW), 'en-GB');
    expect(reading.error).toBe(error);
    if (expected === null) return expect(reading.suggestion).toBeNull();
    expect(reading.suggestion?.kind).toBe('parsed');
    expect(wall(reading.suggestion!.date!)).toEqual(expected);
    expect(reading.suggestion?.suggestedRecurrence).toBe(recurrence);
  });

  it('offers a repeat alone on a dated task, labelled by the catalogue', () => {
    const reading = readTyped('weekly', local(FRIDAY_9), local(NOW));
    expect(reading.suggestion).toMatchObject({ kind: 'repeat', label: 'Repeat: Weekly', suggestedRecurrence: 'weekly' });
    expect(readTyped('every weekday', local(FRIDAY_9), local(NOW)).suggestion?.label).toBe('Repeat: Weekdays');
  });

  it('labels a suggestion with its day and time in the given locale', () => {
    expect(readTyped('tomorrow', null, local(NOW), 'en-GB').suggestion?.label).toBe('Thu 15 Jan · 17:00');
  });

  // [pick, now, current due date, expected local time or null]
  it.each<[QuickPickId, Wall, Wall | null, Wall | null]>([
    ['none', NOW, FRIDAY_9, null],
    ['today', NOW, null, [2026, 1, 14, 17, 0]],
    ['tomorrow', NOW, FRIDAY_9, [2026, 1, 15, 9, 0]], // keeps the task's time of day
    ['weekend', NOW, null, [2026, 1, 17, 17, 0]],
    ['weekend', [2026, 1, 17, 8, 0], null, [2026, 1, 17, 17, 0]], // on a Saturday: today
    ['weekend', [2026, 1, 18, 8, 0], null, [2026, 1, 24, 17, 0]], // on a Sunday: six days on
    ['next-week', NOW, null, [2026, 1, 21, 17, 0]],
    ['next-month', [2026, 1, 31, 8, 0], null, [2026, 3, 3, 17, 0]],
    ['next-month', [2028, 1, 31, 8, 0], null, [2028, 3, 2, 17, 0]] // leap year
  ])('quick pick %s on %j (due %j) gives %j', (id, now, due, expected) => {
    const date = quickPickDate(id, local(now), due && local(due));
    expect(date && wall(date)).toEqual(expected);
  });

  it('saves midnight as 17:00 and leaves other times alone', () => {
    expect(wall(new Date(scheduleChoice(local([2026, 1, 16, 0, 0]), 'none').dueDate))).toEqual([2026, 1, 16, 17, 0]);
    const choice = scheduleChoice(local([2026, 1, 16, 9, 30]), 'daily');
    expect(choice).toEqual({ dueDate: local([2026, 1, 16, 9, 30]).toISOString(), recurrence: 'daily' });
    expect(choice.dueDate).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });
});

// A week that crosses the zone's change of clocks keeps the wall-clock time: the instant moves by
// a week plus or minus an hour.
describe.each<[string, Wall, Wall, number]>([
  ['America/New_York', [2026, 3, 7, 10, 0], [2026, 3, 14, 17, 0], -1],
  ['Australia/Adelaide', [2026, 4, 4, 10, 0], [2026, 4, 11, 17, 0], 1]
])('across the clock change in %s', (zone, now, expected, hours) => {
  beforeAll(() => vi.stubEnv('TZ', zone));
  afterAll(() => vi.unstubAllEnvs());

  it.each(['next-week', 'typed'])('next week by %s keeps 17:00', (how) => {
    const date =
      how === 'typed' ? readTyped('next week', null, local(now)).suggestion!.date! : quickPickDate('next-week', local(now), null)!;
    expect(wall(date)).toEqual(expected);
    const sameTimeToday = local([now[0], now[1], now[2], 17, 0]);
    expect(date.getTime() - sameTimeToday.getTime()).toBe((7 * 24 + hours) * 3_600_000);
  });
});

describe('rows', () => {
  const ids = (text: string) => scheduleRows(text, null).map((row) => (row.type === 'pick' ? row.pick.id : row.type));

  it.each<[string, string[]]>([
    ['', quickPicks.map((pick) => pick.id)],
    ['tom', ['tomorrow', 'none', 'today']], // Enter on "tom" takes Tomorrow
    ['next', ['next-week', 'next-month', 'none']],
    ['clear', ['none', 'today', 'tomorrow']],
    ['week', ['weekend', 'next-week', 'none']],
    ['xyz', ['none', 'today', 'tomorrow']]
  ])('%j lists %j', (text, expected) => {
    expect(ids(text)).toEqual(expected);
  });

  it('puts the suggestion first', () => {
    const { suggestion } = readTyped('tomorrow', null, new Date(2026, 0, 14, 10));
    expect(scheduleRows('tomorrow', suggestion).map((row) => row.type)).toEqual(['suggestion', 'pick', 'pick', 'pick']);
  });
});

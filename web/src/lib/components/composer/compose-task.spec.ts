import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { composeTask, detectRecurrence, type ComposeOptions } from './compose-task';
import { findTagQuery, removeTagToken } from './tag-query';
import { buildHighlightSegments } from './highlight';

// Each zone with its offset in January (minutes behind UTC), to prove the zone took effect.
const ZONES: [string, number][] = [
  ['America/Los_Angeles', 480],
  ['Asia/Tokyo', -540]
];
const initialZone = process.env.TZ;

// Expected due dates are local wall-clock times, turned into instants inside each zone.
type Local = [month: number, day: number, hour: number, minute: number] | null;

const TABLE: [typed: string, title: string, due: Local, recurrence: string, ink: string | null][] = [
  ['call mom tomorrow 3pm', 'call mom', [1, 15, 15, 0], 'none', null],
  ['in half an hour', 'in half an hour', [1, 14, 10, 30], 'none', null],
  ['#red buy milk tomorrow', 'buy milk', [1, 15, 9, 0], 'none', 'ember'],
  ['#blue buy milk', '#blue buy milk', null, 'none', null],
  ['#red', '#red', null, 'none', 'ember'],
  ['buy milk #red #violet', 'buy milk #red', null, 'none', 'violet'],
  ['water plants every day', 'water plants every day', null, 'daily', null],
  ['pay rent monthly next month', 'pay rent monthly', [2, 1, 9, 0], 'monthly', null],
  ['standup weekdays 9:30', 'standup', [1, 15, 9, 30], 'none', null],
  ['water every 2 days', 'water every', [1, 16, 9, 0], 'none', null],
  ['every 3 days tomorrow', 'every 3 days', [1, 15, 9, 0], 'custom:day:3', null],
  ['biweekly sync', 'biweekly sync', null, 'custom:week:2', null],
  ['every other month', 'every other month', null, 'custom:month:2', null],
  ['  #Green   plants friday  ', 'plants', [1, 16, 9, 0], 'none', 'forest'],
  ['a#red tomorrow', 'a#red', [1, 15, 9, 0], 'none', null]
];

for (const [zone, offset] of ZONES) {
  describe(`composing a task in ${zone}`, () => {
    let options: ComposeOptions;
    beforeAll(() => {
      process.env.TZ = zone;
      expect(new Date(2026, 0, 14).getTimezoneOffset()).toBe(offset);
      // Wednesday 14 January 2026, 10:00 local time.
      options = { now: new Date(2026, 0, 14, 10, 0), inkCount: 4, inkFilter: 'all', chosenInk: null };
    });
    afterAll(() => {
      process.env.TZ = initialZone;
    });

    it.each(TABLE)('%j', (typed, title, due, recurrence, ink) => {
      const dueDate = due ? new Date(2026, due[0] - 1, due[1], due[2], due[3]).toISOString() : null;
      expect(composeTask(typed, options)).toEqual({ title, dueDate, recurrence, ink });
    });

    it.each([
      ['a filter of one ink colours untagged tasks', { inkFilter: 'lagoon' }, 'buy milk', 'lagoon'],
      ['a typed tag wins over the filter', { inkFilter: 'lagoon' }, '#red buy milk', 'ember'],
      ['the menu choice wins over a typed tag', { chosenInk: 'forest' }, '#red buy milk', 'forest'],
      ['the filter "none" gives no ink', { inkFilter: 'none' }, 'buy milk', null]
    ])('%s', (_name, changes, typed, ink) => {
      expect(composeTask(typed, { ...options, ...changes })?.ink).toBe(ink);
    });

    it('makes nothing of a blank line', () => {
      expect(composeTask('   ', options)).toBeNull();
    });
  });
}

describe('detectRecurrence', () => {
  it.each([
    ['Every Day', 'daily'],
    ['every weekdays', 'weekdays'],
    ['every weekday', 'weekdays'],
    ['weekday standup', 'weekdays'],
    ['every week', 'weekly'],
    ['a fortnight', 'custom:week:2'],
    ['annually', 'yearly'],
    ['every other days', 'custom:day:2'],
    ['every 2.5 weeks', 'custom:week:3'],
    ['every 0 days', 'custom:day:1'],
    ['every 6months', 'custom:month:6'],
    ['everyday', null],
    ['every 3 years', null]
  ])('%j gives %j', (text, expected) => {
    expect(detectRecurrence(text)).toBe(expected);
  });
});

describe('the # token at the caret', () => {
  it.each([
    ['#', 1, { start: 0, end: 1, caret: 1, query: '' }],
    ['buy #gr milk', 7, { start: 4, end: 7, caret: 7, query: 'gr' }],
    ['buy #green milk', 6, { start: 4, end: 10, caret: 6, query: 'g' }],
    ['buy #gr milk', 9, null],
    ['a#red', 5, null],
    ['#red', 0, null],
    ['buy #red', 4, null],
    ['buy #a#b', 8, null],
    ['buy #red milk', 8, { start: 4, end: 8, caret: 8, query: 'red' }],
    ['', 0, null]
  ])('%j at %i', (text, caret, expected) => {
    expect(findTagQuery(text, caret)).toEqual(expected);
  });

  it.each([
    ['buy #g milk', 6, 'buy milk', 4],
    ['#g buy milk', 2, 'buy milk', 0],
    ['buy\t#g\tmilk', 6, 'buy milk', 4],
    ['buy milk #g', 11, 'buy milk ', 9],
    ['  a  #g  b', 7, 'a b', 3]
  ])('choosing from %j', (text, caret, expected, expectedCaret) => {
    expect(removeTagToken(text, findTagQuery(text, caret)!)).toEqual({ text: expected, caret: expectedCaret });
  });
});

describe('the highlight layer', () => {
  const now = new Date(2026, 0, 14, 10, 0);

  it('marks valid ink tags and every date phrase, leaving the rest plain', () => {
    expect(buildHighlightSegments('#red call <b>mom</b> tomorrow #blue friday', { inkCount: 4, now })).toEqual([
      { text: '#red', kind: 'ink', color: '#FF6B6B' },
      { text: ' call <b>mom</b> ', kind: 'plain' },
      { text: 'tomorrow', kind: 'date', color: 'var(--accent-color)' },
      { text: ' #blue ', kind: 'plain' },
      { text: 'friday', kind: 'date', color: 'var(--accent-color)' }
    ]);
  });

  it('colours the token of the open menu and lets earlier marks win overlaps', () => {
    expect(
      buildHighlightSegments('pay #fo 3pm', { inkCount: 4, now, menuToken: { start: 4, end: 7, color: '#3FA34D' } })
    ).toEqual([
      { text: 'pay ', kind: 'plain' },
      { text: '#fo', kind: 'ink', color: '#3FA34D' },
      { text: ' ', kind: 'plain' },
      { text: '3pm', kind: 'date', color: 'var(--accent-color)' }
    ]);
    expect(buildHighlightSegments('', { inkCount: 4, now })).toEqual([]);
  });
});

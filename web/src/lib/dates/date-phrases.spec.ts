import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { seededRandom } from '$lib/markdown/random-notes';
import { findDateMatches, mayHoldDatePhrase, parseSmartDue } from './date-phrases';

// Local wall-clock time as [year, month (1-12), day, hour, minute, second].
type Wall = [number, number, number, number?, number?, number?];

function local([year, month, day, hour = 9, minute = 0, second = 0]: Wall): Date {
  return new Date(year, month - 1, day, hour, minute, second);
}

function iso(wall: Wall): string {
  return local(wall).toISOString();
}

// Wednesday 14 January 2026, 10:00:17 local time.
const NOW: Wall = [2026, 1, 14, 10, 0, 17];

// Every table runs in two zones with different offsets (one with a half-hour
// offset and southern-hemisphere summer time), so UTC slips show up.
describe.each(['America/New_York', 'Australia/Adelaide'])('in %s', (zone) => {
  beforeAll(() => {
    vi.stubEnv('TZ', zone);
    vi.useFakeTimers();
    vi.setSystemTime(local(NOW));
  });

  afterAll(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  describe('parseSmartDue', () => {
    it.each<[string, Wall, string]>([
      ['call mom tomorrow 3pm', [2026, 1, 15, 15], 'call mom'],
      ['in half an hour', [2026, 1, 14, 10, 30, 17], 'in half an hour'],
      ['friday', [2026, 1, 16], 'friday'],
      ['wednesday', [2026, 1, 14], 'wednesday'],
      ['12/25', [2026, 12, 25], '12/25'],
      ['pay rent 1/5', [2027, 1, 5], 'pay rent'],
      ['dentist Jan 3, 2020', [2021, 1, 3], 'dentist'],
      ['3pm tomorrow', [2026, 1, 15, 15], '3pm tomorrow'],
      ['meeting at 3pm on friday', [2026, 1, 16, 15], 'meeting at'],
      ['tomorrow at 3', [2026, 1, 15], 'at 3'],
      ['Dec 25 3pm tomorrow', [2026, 12, 25, 15], 'tomorrow'],
      ['fri 5pm next week', [2026, 1, 21, 17], 'fri'],
      ['every weekday at 9am standup', [2026, 1, 15, 9], 'standup'],
      ['eod report', [2026, 1, 14, 17], 'report'],
      ['call at 3pm', [2026, 1, 14, 15], 'call at'],
      ['7am gym', [2026, 1, 15, 7], 'gym'],
      ['2h', [2026, 1, 14, 12, 0, 17], '2h'],
      ['buy 2 m of cable', [2026, 1, 14, 10, 2, 17], 'buy of cable'],
      ['1/2 cup flour', [2027, 1, 2], 'cup flour'],
      ['next month', [2026, 2, 1], 'next month'],
      ['in 1 month', [2026, 2, 14], 'in 1 month'],
      // Equal instants: the left phrase wins and only it is cut.
      ['friday or fri', [2026, 1, 16], 'or fri'],
      // A phrase more than six hours past loses to a later one...
      ['2020-01-01 review tomorrow', [2026, 1, 15], '2020-01-01 review'],
      // ...but is chosen when it is the only one.
      ['review 2020-01-01', [2020, 1, 1], 'review'],
      ['today and tomorrow', [2026, 1, 14], 'and tomorrow'],
      ['tomorrow 3:30 call', [2026, 1, 15, 3, 30], 'call'],
      ['call  mom   tomorrow  at 5pm  please', [2026, 1, 15, 17], 'call mom please'],
      ['a\tb tomorrow', [2026, 1, 15], 'a\tb']
    ])('%j is due %j leaving %j', (text, due, cleanedText) => {
      const result = parseSmartDue(text);
      expect(result).not.toBeNull();
      expect(result?.isoDate).toBe(iso(due));
      expect(result?.cleanedText).toBe(cleanedText);
      expect(text).toContain(result?.raw);
    });

    it.each(['', 'hello there', '4.5/5 stars', 'rate (7/10): good', 'next  week', '13pm'])(
      '%j has no due date',
      (text) => {
        expect(parseSmartDue(text)).toBeNull();
      }
    );

    it.each<[string, string, Wall, Wall]>([
      // On a Friday after 15:00 today's 09:00 is the only, and so the earliest, phrase.
      ['friday', 'friday', [2026, 1, 16, 15, 30], [2026, 1, 16]],
      ['next friday', 'next friday', [2026, 1, 16, 15, 30], [2026, 1, 23]],
      ['after lunch', 'after lunch', [2026, 1, 14, 13, 29], [2026, 1, 14, 13, 30]],
      ['after lunch', 'after lunch', [2026, 1, 14, 13, 30], [2026, 1, 15, 13, 30]],
      ['eod', 'eod', [2026, 1, 14, 16, 59], [2026, 1, 14, 17]],
      ['eod', 'eod', [2026, 1, 14, 17, 0], [2026, 1, 15, 17]],
      ['every weekday at 9am', 'every weekday at 9am', [2026, 1, 16, 10], [2026, 1, 19, 9]],
      ['every weekday at 9am', 'every weekday at 9am', [2026, 1, 17, 8], [2026, 1, 19, 9]],
      ['weekdays 8:15', 'weekdays 8:15', [2026, 1, 19, 8], [2026, 1, 19, 8, 15]],
      // Month arithmetic runs over a missing day; a year step moves 29 February to 1 March.
      ['in 1 month', 'in 1 month', [2026, 1, 31, 12], [2026, 3, 3]],
      ['in 1 month', 'in 1 month', [2028, 1, 31, 12], [2028, 3, 2]],
      ['in 1 year', 'in 1 year', [2028, 2, 29, 12], [2029, 3, 1]],
      ['2/29', '2/29', [2028, 3, 2, 10], [2029, 3, 1]],
      ['next year', 'next year', [2026, 12, 31, 23], [2027, 1, 1]],
      ['next month', 'next month', [2026, 1, 31, 12], [2026, 2, 1]]
    ])('%j at %j', (text, raw, now, due) => {
      const result = parseSmartDue(text, local(now));
      expect(result?.raw).toBe(raw);
      expect(result?.isoDate).toBe(iso(due));
    });
  });

  describe('findDateMatches', () => {
    // Each expected phrase: [raw, local instant], in order of start.
    it.each<[string, [string, Wall][]]>([
      ['Tomorrow', [['Tomorrow', [2026, 1, 15]]]],
      ['NEXT FRI', [['NEXT FRI', [2026, 1, 16]]]],
      ['EOD', [['EOD', [2026, 1, 14, 17]]]],
      ['next  fri', [['next  fri', [2026, 1, 16]]]],
      ['tmrw', [['tmrw', [2026, 1, 15]]]],
      ['today', [['today', [2026, 1, 14]]]],
      ['close of business', [['close of business', [2026, 1, 14, 17]]]],
      ['cob', [['cob', [2026, 1, 14, 17]]]],
      // Time reader: 12am and 12pm, minutes, and an hour above 12 with pm.
      ['12am tomorrow', [['12am tomorrow', [2026, 1, 15, 0]]]],
      ['12pm', [['12pm', [2026, 1, 14, 12]]]],
      ['13:45', [['13:45', [2026, 1, 14, 13, 45]]]],
      ['24:00 25:10 3:60', []],
      ['tonight 8pm', [['tonight 8pm', [2026, 1, 14, 20]]]],
      ['tonight', [['tonight', [2026, 1, 14, 21]]]],
      ['in 30 min at 5pm', [['in 30 min at 5pm', [2026, 1, 14, 17]]]],
      ['tomorrow @ 7:15', [['tomorrow @ 7:15', [2026, 1, 15, 7, 15]]]],
      ['at 5pm tmrw', [['5pm tmrw', [2026, 1, 15, 17]]]],
      ["5 o'clock tomorrow", [['tomorrow', [2026, 1, 15]]]],
      ['3pm, friday', [['3pm, friday', [2026, 1, 16, 15]]]],
      ["5:30 o'clock friday", [["5:30 o'clock friday", [2026, 1, 16, 5, 30]]]],
      // The amount pass claims "30 hrs" first; friday's fold would overlap it.
      ['5:30 hrs friday', [['30 hrs', [2026, 1, 15, 16, 0, 17]]]],
      // Amounts and units.
      ['in 1.5 min', [['in 1.5 min', [2026, 1, 14, 10, 1, 17]]]],
      ['in half a minute', [['in half a minute', [2026, 1, 14, 10, 0, 17]]]],
      ['in a quarter hour', [['quarter hour', [2026, 1, 14, 10, 15, 17]]]],
      ['within 3 days', [['3 days', [2026, 1, 17]]]],
      ['in 1.5 hours', [['in 1.5 hours', [2026, 1, 14, 11, 30, 17]]]],
      ['half a day', [['half a day', [2026, 1, 15]]]],
      ['quarter day', [['quarter day', [2026, 1, 14]]]],
      ['in 2 weeks', [['in 2 weeks', [2026, 1, 28]]]],
      ['1.5 w', [['1.5 w', [2026, 1, 25]]]],
      ['in 2 years', [['in 2 years', [2028, 1, 14]]]],
      ['in 3 mos', [['in 3 mos', [2026, 4, 14]]]],
      ['in 0 days', []],
      // Weekday words, also inside ordinary sentences.
      ['I sat down', [['sat', [2026, 1, 17]]]],
      ['the sun', [['sun', [2026, 1, 18]]]],
      ['thurs and tues', [['thurs', [2026, 1, 15]], ['tues', [2026, 1, 20]]]],
      ['next friday', [['next friday', [2026, 1, 16]]]],
      // Month names: the year only after a comma, two-digit years in this century.
      ['Dec 25 2026', [['Dec 25', [2026, 12, 25]]]],
      ['Jan 3, 27', [['Jan 3, 27', [2027, 1, 3]]]],
      ['sept. 3rd', [['sept. 3rd', [2026, 9, 3]]]],
      ['March-1', [['March-1', [2026, 3, 1]]]],
      ['1/5/27', [['1/5/27', [2027, 1, 5]]]],
      ['1/5/2020', [['1/5/2020', [2021, 1, 5]]]],
      // A day past the month's end runs over; ISO dates never roll forward.
      ['Feb 30', [['Feb 30', [2026, 3, 2]]]],
      ['2026-02-30', [['2026-02-30', [2026, 3, 2]]]],
      ['2020-01-01', [['2020-01-01', [2020, 1, 1]]]],
      ['2026-03-10 2pm', [['2026-03-10 2pm', [2026, 3, 10, 14]]]],
      ['2026-03-10T10:00', [['10:00', [2026, 1, 15, 10]]]],
      // The roll-forward judges the instant after its time is folded in.
      ['jan 14 4:01', [['jan 14 4:01', [2026, 1, 14, 4, 1]]]],
      ['jan 14 4:00', [['jan 14 4:00', [2027, 1, 14, 4, 0]]]],
      ['Jan 14 1am', [['Jan 14 1am', [2027, 1, 14, 1]]]],
      ['1/14 11pm', [['1/14 11pm', [2026, 1, 14, 23]]]],
      // Claiming: a later phrase whose folded range overlaps is dropped whole.
      ['Dec 25 3pm tomorrow', [['Dec 25 3pm', [2026, 12, 25, 15]]]],
      ['fri 5pm next week', [['5pm next week', [2026, 1, 21, 17]]]],
      ['tomorrow 3pm friday', [['tomorrow 3pm', [2026, 1, 15, 15]]]],
      ['tomorrow 3pm and friday', [['tomorrow 3pm', [2026, 1, 15, 15]], ['friday', [2026, 1, 16]]]],
      ['call mom tomorrow 3pm', [['tomorrow 3pm', [2026, 1, 15, 15]]]],
      // Not dates at all, or no valid instant.
      ['4.5/5 stars', []],
      ['rate (7/10): good', []],
      ['rate (7/10) :good', []],
      ['(7/10) good', [['7/10', [2026, 7, 10]]]],
      ['next  week', []],
      ['every weekday at 9', []],
      ['Feb 32, Jan 0, 13/5, 0/5, 2026-13-01, 2026-00-10', []],
      ['in 99999999999 years', []],
      ['in 9999999999999 days', []],
      ['in 999999999999 hours', []],
      [`in ${'9'.repeat(400)} days`, []],
      ['', []]
    ])('%j', (text, expected) => {
      const found = findDateMatches(text);
      expect(found.map((m) => [m.raw, m.isoDate])).toEqual(expected.map(([raw, wall]) => [raw, iso(wall)]));
      for (const match of found) expect(text.slice(match.start, match.end)).toBe(match.raw);
    });

    it('counts positions in UTF-16 code units and sorts by start', () => {
      const found = findDateMatches('🎉 friday, then tomorrow 3pm');
      expect(found.map(({ start, end }) => [start, end])).toEqual([
        [3, 9],
        [16, 28]
      ]);
    });

    it('gives a valid instant for a local hour that daylight saving skips', () => {
      // 8 March 2026 02:30 does not exist in New York; it must still be a date.
      const [match] = findDateMatches('Mar 8 2:30am');
      expect(match.isoDate).toBe(new Date(2026, 2, 8, 2, 30).toISOString());
    });
  });
});

describe('mayHoldDatePhrase', () => {
  // Pieces of every kind of phrase, their near misses and separators, so random joins meet every
  // pattern of the finder.
  const PIECES = [
    'Friday', 'fri', 'Saturdays', 'monk', 'thurs', 'next', 'week', 'month', 'NEXT', 'today', 'tmrw', 'tonight',
    'tomorrow', 'after', 'lunch', 'end', 'of', 'day', 'eod', 'cob', 'close', 'business', 'every', 'weekday',
    'weekdays', 'at', '@', 'in', 'half', 'an', 'a', 'quarter', 'hour', 'h', 'min', 'm', 'd', 'w', 'y', 'mos',
    'Mar', 'sept', 'December', 'may', 'summary', 'bend', 'st', 'th', ',', '.', '-', '/', ':', '(', ')', "o'clock",
    '3', '12', '1.5', '4.50', '2026', '05', '7', 'am', 'PM', '3pm', '10:30', '1/5', '2026-01-05', '#ember', 'é'
  ];
  const SEPARATORS = [' ', '', '  ', '\t', ', '];
  const NOW = new Date(2026, 0, 14, 10, 0, 17);

  it('is true for every text in which the finder finds a phrase', () => {
    const random = seededRandom(14);
    const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)];
    let withPhrase = 0;
    for (let run = 0; run < 20_000; run += 1) {
      let text = pick(PIECES);
      for (let count = Math.floor(random() * 5); count > 0; count -= 1) text += pick(SEPARATORS) + pick(PIECES);
      if (findDateMatches(text, NOW).length === 0) continue;
      withPhrase += 1;
      expect(mayHoldDatePhrase(text), text).toBe(true);
    }
    expect(withPhrase).toBeGreaterThan(1_000);
  });

  it.each(['Tea  2  4.50', 'Milk 1 1.20', 'plain words', 'a summary of the bend', '#ember', '12', '(7) items'])(
    'rules out %j, which holds no phrase',
    (text) => {
      expect(findDateMatches(text, NOW)).toEqual([]);
      expect(mayHoldDatePhrase(text)).toBe(false);
    }
  );
});

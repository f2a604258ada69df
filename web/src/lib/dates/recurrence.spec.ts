import { describe, expect, it } from 'vitest';
import {
  buildCustomRecurrence,
  parseCustomRecurrence,
  recurrenceCatalogue,
  recurrenceHelper,
  recurrenceLabel,
  recurrenceShortLabel
} from './recurrence';

describe('recurrence texts', () => {
  it.each<[string | null | undefined, string, string, string]>([
    // identifier, label, short label, helper
    ['none', 'No repeat', 'Off', 'One-off task'],
    ['daily', 'Daily', '1d', 'Repeats every day'],
    ['weekdays', 'Weekdays', 'M–F', 'Monday through Friday'],
    ['weekly', 'Weekly', '1w', 'Repeats every week'],
    ['monthly', 'Monthly', '1mo', 'Repeats on this calendar day'],
    ['yearly', 'Yearly', '1y', 'Repeats once a year'],
    ['custom:day:1', 'Every day', '1d', 'Repeats every 1 day'],
    ['custom:week:1', 'Every week', '1w', 'Repeats every 1 week'],
    ['custom:month:1', 'Every month', '1mo', 'Repeats every 1 month'],
    ['custom:day:3', 'Every 3 days', '3d', 'Repeats every 3 days'],
    ['custom:week:2', 'Every 2 weeks', '2w', 'Repeats every 2 weeks'],
    ['custom:month:6', 'Every 6 months', '6mo', 'Repeats every 6 months'],
    ['custom:day:007', 'Every 7 days', '7d', 'Repeats every 7 days'],
    // Not identifiers: each falls back to the one-off texts.
    ['custom:day:0', 'No repeat', 'Off', 'One-off task'],
    ['custom:year:2', 'No repeat', 'Off', 'One-off task'],
    ['custom:week:-1', 'No repeat', 'Off', 'One-off task'],
    ['custom:week:2.5', 'No repeat', 'Off', 'One-off task'],
    ['custom:week:2 ', 'No repeat', 'Off', 'One-off task'],
    ['Custom:week:2', 'No repeat', 'Off', 'One-off task'],
    ['Daily', 'No repeat', 'Off', 'One-off task'],
    ['fortnightly', 'No repeat', 'Off', 'One-off task'],
    ['constructor', 'No repeat', 'Off', 'One-off task'],
    ['', 'No repeat', 'Off', 'One-off task'],
    [null, 'No repeat', 'Off', 'One-off task'],
    [undefined, 'No repeat', 'Off', 'One-off task']
  ])('%j', (id, label, shortLabel, helper) => {
    expect([recurrenceLabel(id), recurrenceShortLabel(id), recurrenceHelper(id)]).toEqual([label, shortLabel, helper]);
  });

  it('lists the catalogue in its fixed order', () => {
    expect(recurrenceCatalogue.map((entry) => entry.id)).toEqual(['none', 'daily', 'weekdays', 'weekly', 'monthly', 'yearly']);
  });
});

describe('custom identifiers', () => {
  it.each([
    ['custom:day:3', { unit: 'day', interval: 3 }],
    ['custom:month:12', { unit: 'month', interval: 12 }],
    ['custom:week:010', { unit: 'week', interval: 10 }],
    ['custom:week:0', null],
    ['custom:week:', null],
    ['custom:fortnight:1', null],
    ['xcustom:day:1', null],
    ['weekly', null]
  ])('%j parses to %j', (id, expected) => {
    expect(parseCustomRecurrence(id)).toEqual(expected);
  });

  it.each<['day' | 'week' | 'month', number, string]>([
    ['week', 2.5, 'custom:week:3'],
    ['week', 0, 'custom:week:1'],
    ['day', 1.49, 'custom:day:1'],
    ['month', -4, 'custom:month:1'],
    ['month', 99, 'custom:month:99'],
    ['day', Number.NaN, 'custom:day:1'],
    ['day', 1e21, 'custom:day:1000000000000000000000']
  ])('%s × %d builds %j', (unit, count, expected) => {
    const id = buildCustomRecurrence(unit, count);
    expect(id).toBe(expected);
    expect(parseCustomRecurrence(id)?.unit).toBe(unit);
  });
});

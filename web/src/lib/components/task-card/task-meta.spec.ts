import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UiTask } from '$lib/models/task';
import { describeTask, latePhrase } from './task-meta';

function task(fields: Partial<UiTask> = {}): UiTask {
  return {
    id: 't',
    title: 't',
    dueDate: null,
    isCompleted: false,
    completedAt: null,
    createdAt: new Date(2026, 2, 1, 9).toISOString(),
    sortOrder: 0,
    recurrence: 'none',
    ink: null,
    ...fields
  };
}

const at = (mo: number, d: number, h = 0, mi = 0, s = 0, y = 2026) => new Date(y, mo - 1, d, h, mi, s);
// Some ICU versions put a narrow no-break space before AM/PM; the texts are compared without it.
const plain = (text: string) => text.replace(/\u202f/g, ' ');

beforeEach(() => vi.stubEnv('TZ', 'America/New_York'));
afterEach(() => vi.unstubAllEnvs());

describe('meta text and tooltip (en-US)', () => {
  // Thursday 5 March 2026, 10:00 local.
  const now = () => at(3, 5, 10);

  // [case, task fields, expected meta, expected tooltip]
  it.each<[string, () => Partial<UiTask>, string, string]>([
    ['due 90 minutes ago', () => ({ dueDate: at(3, 5, 8, 30).toISOString() }), '1 hr late', 'Was due Mar 5 · 8:30 AM'],
    ['due 59 seconds ago', () => ({ dueDate: at(3, 5, 9, 59, 1).toISOString() }), '1 min late', 'Was due Mar 5 · 9:59 AM'],
    ['due 49 hours ago', () => ({ dueDate: at(3, 3, 9).toISOString() }), '2 days late', 'Was due Mar 3 · 9:00 AM'],
    ['due 3 hours ago', () => ({ dueDate: at(3, 5, 7).toISOString() }), '3 hrs late', 'Was due Mar 5 · 7:00 AM'],
    ['due last year', () => ({ dueDate: at(12, 30, 0, 0, 0, 2025).toISOString() }), '65 days late', 'Was due Dec 30 2025'],
    ['due today at 00:00 seen later that day', () => ({ dueDate: at(3, 5).toISOString() }), '10 hrs late', 'Was due Mar 5'],
    ['due today at 18:15', () => ({ dueDate: at(3, 5, 18, 15).toISOString() }), 'Today · 6:15 PM', 'Due Mar 5 · 6:15 PM'],
    ['due tomorrow 09:00', () => ({ dueDate: at(3, 6, 9).toISOString() }), 'Tomorrow · 9:00 AM', 'Due Mar 6 · 9:00 AM'],
    ['due in 3 days without a time', () => ({ dueDate: at(3, 8).toISOString() }), 'Sun · Mar 8', 'Due Mar 8'],
    ['due in 12 days without a time', () => ({ dueDate: at(3, 17).toISOString() }), 'Mar 17 · Mar 17', 'Due Mar 17'],
    ['due next year', () => ({ dueDate: at(1, 2, 14, 0, 0, 2027).toISOString() }), 'Jan 2 · 2:00 PM', 'Due Jan 2 2027 · 2:00 PM'],
    ['completed, due 5 March 09:00', () => ({ isCompleted: true, dueDate: at(3, 5, 9).toISOString() }), 'Completed · 9:00 AM', 'Was due Mar 5 · 9:00 AM'],
    ['completed, due a day without a time', () => ({ isCompleted: true, dueDate: at(3, 9).toISOString() }), 'Completed · Mar 9', 'Was due Mar 9'],
    ['completed without a due date', () => ({ isCompleted: true }), 'Completed', ''],
    ['open without a due date', () => ({}), '', ''],
    ['recurring without a due date', () => ({ recurrence: 'daily' }), 'Daily', ''],
    ['custom recurrence without a due date', () => ({ recurrence: 'custom:week:2' }), 'Every 2 weeks', ''],
    ['a due date that does not parse', () => ({ dueDate: 'soon' }), '', '']
  ])('%s', (_name, fields, meta, tooltip) => {
    const shown = describeTask(task(fields()), now(), { locale: 'en-US' });
    expect(plain(shown.meta)).toBe(meta);
    expect(plain(shown.tooltip)).toBe(tooltip);
  });

  it('reads the weekday when the time until due passes 24 hours', () => {
    const shown = describeTask(task({ dueDate: at(3, 6, 23).toISOString() }), at(3, 5, 0, 30), { locale: 'en-US' });
    expect(plain(shown.meta)).toBe('Fri · 11:00 PM');
  });

  it.each([
    ['custom:week:2', '2w'],
    ['daily', '1d']
  ])('uses the short code %s → %s in a narrow window', (recurrence, code) => {
    expect(describeTask(task({ recurrence }), now(), { locale: 'en-US', narrow: true }).meta).toBe(code);
  });
});

describe('meta text follows the locale', () => {
  it.each([
    ['de-DE', '09:00'],
    ['en-GB', '09:00'],
    ['en-US', '9:00 AM']
  ])('%s formats the time its own way', (locale, time) => {
    const shown = describeTask(task({ dueDate: at(3, 6, 9).toISOString() }), at(3, 5, 10), { locale });
    expect(plain(shown.meta)).toBe(`Tomorrow · ${time}`);
  });

  it('writes the day form with the locale month names', () => {
    const shown = describeTask(task({ dueDate: at(3, 17).toISOString() }), at(3, 5, 10), { locale: 'de-DE' });
    expect(shown.meta).toBe('17. März · 17. März');
  });
});

describe('due state, tone and timeline', () => {
  const now = () => at(3, 5, 10);

  it.each<[string, () => Partial<UiTask>, string, string, string]>([
    ['due 10 minutes ahead with a time', () => ({ dueDate: at(3, 5, 10, 10).toISOString() }), 'today', 'warning', 'warning'],
    ['due exactly 15 minutes ahead', () => ({ dueDate: at(3, 5, 10, 15).toISOString() }), 'today', 'warning', 'warning'],
    ['due 16 minutes ahead', () => ({ dueDate: at(3, 5, 10, 16).toISOString() }), 'today', 'default', 'default'],
    ['due earlier today', () => ({ dueDate: at(3, 5, 9).toISOString() }), 'overdue', 'default', 'overdue'],
    ['due tomorrow at midnight', () => ({ dueDate: at(3, 6).toISOString() }), 'upcoming', 'default', 'default'],
    ['completed', () => ({ isCompleted: true, dueDate: at(3, 5, 10, 10).toISOString() }), 'completed', 'warning', 'completed'],
    ['no due date', () => ({}), 'none', 'default', 'default']
  ])('%s', (_name, fields, state, tone, timeline) => {
    const shown = describeTask(task(fields()), now(), { locale: 'en-US' });
    expect([shown.dueState, shown.dueTone, shown.timeline.state]).toEqual([state, tone, timeline]);
  });

  it('measures progress from the creation time, or from now when that does not parse', () => {
    const due = at(3, 6, 6).toISOString(); // 20 hours ahead
    const created = at(3, 5, 0).toISOString(); // 10 hours ago
    expect(Math.round(describeTask(task({ dueDate: due, createdAt: created }), now()).timeline.progress)).toBe(33);
    expect(describeTask(task({ dueDate: due, createdAt: 'never' }), now()).timeline.progress).toBe(0);
  });
});

it.each([
  [59_000, '1 min late'],
  [60_000, '1 min late'],
  [120_000, '2 mins late'],
  [3_600_000, '1 hr late'],
  [86_399_999, '23 hrs late'],
  [86_400_000, '1 day late']
])('%i ms past due reads "%s"', (ms, text) => expect(latePhrase(ms)).toBe(text));

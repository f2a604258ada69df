import { describe, expect, it } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
import { completedHistory, groupHistory, historySortKey } from './history';

// Tuesday 10 March 2026, 15:00 local time.
const NOW = new Date(2026, 2, 10, 15);
const at = (...parts: [number, number, number, number, number]) => new Date(...parts).toISOString();
const done = (title: string, completedAt: string | null, createdAt = at(2026, 0, 1, 8, 0)) =>
  makeTask(title, { isCompleted: true, completedAt, createdAt });

describe('historySortKey', () => {
  it.each([
    ['completion time', { completedAt: '2026-03-10T08:30:00.000Z', createdAt: '2026-01-01T00:00:00.000Z' }, Date.UTC(2026, 2, 10, 8, 30)],
    ['creation time without completion', { completedAt: null, createdAt: '2026-01-01T00:00:00.000Z' }, Date.UTC(2026, 0, 1)],
    ['six fractional digits', { completedAt: '2026-03-10T08:30:00.123456Z', createdAt: '' }, Date.UTC(2026, 2, 10, 8, 30, 0, 123)],
    ['nine fractional digits', { completedAt: '2026-03-10T08:30:00.123456789+00:00', createdAt: '' }, Date.UTC(2026, 2, 10, 8, 30, 0, 123)],
    ['an unparsable time', { completedAt: 'yesterday-ish', createdAt: '2026-01-01T00:00:00.000Z' }, 0]
  ])('reads the %s', (_name, task, expected) => {
    expect(historySortKey(task)).toBe(expected);
  });

  it('keeps only completed tasks, newest first, unreadable times last', () => {
    const list = [
      done('old', at(2026, 2, 1, 9, 0)),
      makeTask('open'),
      done('broken', 'not a time'),
      done('new', at(2026, 2, 10, 9, 0))
    ];
    expect(completedHistory(list).map((task) => task.title)).toEqual(['new', 'old', 'broken']);
  });
});

describe('groupHistory', () => {
  it('groups today, yesterday and last week in that order, an unreadable time under Unknown', () => {
    const groups = groupHistory(
      [
        done('last week', at(2026, 2, 2, 18, 5)),
        done('unreadable', 'not a time'),
        done('this morning', at(2026, 2, 10, 7, 4)),
        done('late last night', at(2026, 2, 9, 23, 59)),
        done('this afternoon', at(2026, 2, 10, 14, 30))
      ],
      NOW,
      'en-GB'
    );
    expect(groups.map((group) => [group.title, group.rows.map((row) => `${row.task.title} ${row.time}`)])).toEqual([
      ['Today', ['this afternoon 14:30', 'this morning 07:04']],
      ['Yesterday', ['late last night 23:59']],
      ['Mon, 2 Mar 2026', ['last week 18:05']],
      ['Unknown', ['unreadable ']]
    ]);
  });

  it('takes the creation time of a completed task without a completion time', () => {
    const [group] = groupHistory([done('imported', null, at(2026, 2, 10, 6, 0))], NOW, 'en-GB');
    expect([group.title, group.rows[0].time]).toEqual(['Today', '06:00']);
  });

  it.each(['C', 'en_US.UTF-8', ''])('formats older days without throwing under the locale %j', (locale) => {
    const [group] = groupHistory([done('old', at(2025, 11, 24, 12, 0))], NOW, locale);
    expect(group.title).toMatch(/2025/);
  });
});

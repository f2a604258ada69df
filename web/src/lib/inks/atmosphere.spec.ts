import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
import { activeInkColors, dominantInk, TINT_DELAY_MS, TintFollower } from './atmosphere';

describe('dominantInk', () => {
  it.each<[string[], string | null]>([
    [[], null],
    [['ember', 'lagoon', 'lagoon', 'ember'], 'ember'],
    [['lagoon', 'ember', 'ember', 'lagoon'], 'lagoon'],
    [['sage', 'ember', 'ember'], 'ember'],
    [['sky'], 'sky']
  ])('of %j is %j', (inks, expected) => {
    expect(dominantInk(inks)).toBe(expected);
  });
});

describe('activeInkColors', () => {
  const list = [
    makeTask('a', { ink: 'ember' }),
    makeTask('b', { ink: null }),
    makeTask('c', { ink: 'lagoon', isCompleted: true }),
    makeTask('d', { ink: 'lagoon' })
  ];
  it.each<[string, string[]]>([
    ['all', ['ember', 'lagoon']],
    ['none', []],
    ['lagoon', ['lagoon']],
    ['violet', []]
  ])('under the filter %s', (filter, expected) => {
    expect(activeInkColors(list, filter)).toEqual(expected);
  });

  it('looks at every tenth task of a list longer than 100', () => {
    const long = Array.from({ length: 101 }, (_, index) => makeTask(`t${index}`, { ink: index % 10 === 0 ? 'sage' : 'ember' }));
    expect(activeInkColors(long, 'all')).toEqual(Array(11).fill('sage'));
    expect(activeInkColors(long.slice(0, 100), 'all').filter((ink) => ink === 'ember')).toHaveLength(90);
  });
});

describe('TintFollower', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('applies a change after 300 ms and reports it once', () => {
    const applied = vi.fn();
    const tint = new TintFollower('ember', applied);
    tint.follow('lagoon');
    vi.advanceTimersByTime(TINT_DELAY_MS - 1);
    expect(tint.shown).toBe('ember');
    vi.advanceTimersByTime(1);
    expect(tint.shown).toBe('lagoon');
    expect(applied.mock.calls).toEqual([['ember', 'lagoon']]);
  });

  it('never shows an ink switched to and back within 300 ms', () => {
    const applied = vi.fn();
    const tint = new TintFollower('ember', applied);
    tint.follow('lagoon');
    vi.advanceTimersByTime(200);
    tint.follow('ember');
    vi.advanceTimersByTime(1000);
    expect(tint.shown).toBe('ember');
    expect(applied).not.toHaveBeenCalled();
  });

  it('restarts the wait on a further change', () => {
    const applied = vi.fn();
    const tint = new TintFollower(null, applied);
    tint.follow('lagoon');
    vi.advanceTimersByTime(200);
    tint.follow('sage');
    vi.advanceTimersByTime(200);
    expect(tint.shown).toBeNull();
    vi.advanceTimersByTime(100);
    expect(applied.mock.calls).toEqual([[null, 'sage']]);
  });

  it('starts at the first ink it is given when the tasks were not loaded yet, then delays changes', () => {
    const applied = vi.fn();
    const tint = new TintFollower(undefined, applied);
    expect(tint.shown).toBeNull();
    tint.follow('ember');
    expect(tint.shown).toBe('ember');
    tint.follow('lagoon');
    vi.advanceTimersByTime(TINT_DELAY_MS - 1);
    expect(tint.shown).toBe('ember');
    vi.advanceTimersByTime(1);
    expect(applied.mock.calls).toEqual([['ember', 'lagoon']]);
  });

  it('stops a pending change when cancelled', () => {
    const applied = vi.fn();
    const tint = new TintFollower('ember', applied);
    tint.follow(null);
    tint.cancel();
    vi.advanceTimersByTime(1000);
    expect(applied).not.toHaveBeenCalled();
  });
});

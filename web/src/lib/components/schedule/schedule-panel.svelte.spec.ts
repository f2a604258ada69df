import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { SchedulePanel, type KeyPlace } from './schedule-panel.svelte';
import type { ScheduleChoice } from './schedule-choices';

beforeAll(() => vi.stubEnv('TZ', 'Europe/Berlin'));
afterAll(() => vi.unstubAllEnvs());

// Wednesday 14 January 2026, 10:00 in Berlin.
const NOW = new Date('2026-01-14T09:00:00.000Z');

function panelFor(value: string | null, recurrence = 'none') {
  const reports: (ScheduleChoice | 'clear' | 'cancel')[] = [];
  const panel = new SchedulePanel(
    () => ({ value, recurrence }),
    { save: (choice) => reports.push(choice), clear: () => reports.push('clear'), cancel: () => reports.push('cancel') },
    () => NOW
  );
  panel.reset(null);
  return { panel, reports };
}
const key = (name: string) => ({ key: name }) as KeyboardEvent;

describe('keys in the picker', () => {
  // [the task's due date, its repeat, typed text, keys, what is reported]
  it.each<[string, string | null, string, string, string[], (ScheduleChoice | 'clear' | 'cancel')[]]>([
    ['tom takes the best pick, Tomorrow', null, 'none', 'tom', ['Enter'], [{ dueDate: '2026-01-15T16:00:00.000Z', recurrence: 'none' }]],
    ['Enter in the empty field of a dated task clears', '2026-01-16T08:00:00.000Z', 'weekly', '', ['Enter'], ['clear']],
    ['a parsed suggestion saves its repeat', null, 'none', 'fri every 2 weeks', ['Enter'], [{ dueDate: '2026-01-16T16:00:00.000Z', recurrence: 'custom:week:2' }]],
    ['a parsed suggestion keeps the current repeat', '2026-01-16T08:00:00.000Z', 'daily', '3pm', ['Enter'], [{ dueDate: '2026-01-16T14:00:00.000Z', recurrence: 'daily' }]],
    ['a repeat suggestion keeps the date', '2026-01-16T08:00:00.000Z', 'none', 'weekly', ['Enter'], [{ dueDate: '2026-01-16T08:00:00.000Z', recurrence: 'weekly' }]],
    ['Arrow Up wraps to the last row', null, 'none', '', ['ArrowUp', 'Enter'], [{ dueDate: '2026-02-14T16:00:00.000Z', recurrence: 'none' }]],
    ['Arrow Down past the end wraps to the first', null, 'none', 'tomorrow', ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter'], [{ dueDate: '2026-01-15T16:00:00.000Z', recurrence: 'none' }]],
    ['12am saves as 17:00', '2026-01-16T08:00:00.000Z', 'none', '12am', ['Enter'], [{ dueDate: '2026-01-16T16:00:00.000Z', recurrence: 'none' }]],
    ['Escape cancels', null, 'none', 'fri', ['Escape'], ['cancel']],
  ])('%s', (_name, value, recurrence, text, keys, expected) => {
    const { panel, reports } = panelFor(value, recurrence);
    panel.type(text);
    for (const name of keys) expect(panel.key(key(name), 'field')).toBe(true);
    expect(reports).toEqual(expected);
  });

  // [where the key is pressed, key, whether the picker takes it]
  it.each<[KeyPlace, string, boolean]>([
    ['row', 'ArrowDown', true],
    ['row', 'Enter', false], // the focused quick pick or suggestion presses itself
    ['control', 'Enter', false],
    ['control', 'ArrowDown', false],
    ['control', 'Escape', true]
  ])('on a %s, %s is taken: %s', (place, name, taken) => {
    const { panel, reports } = panelFor('2026-01-16T08:00:00.000Z', 'weekly');
    expect(panel.key(key(name), place)).toBe(taken);
    expect(reports).toEqual(name === 'Escape' ? ['cancel'] : []);
  });

  it('presets the custom editor from a custom repeat and saves what it is set to', () => {
    const { panel, reports } = panelFor('2026-01-16T08:00:00.000Z', 'custom:day:3');
    expect([panel.customCount, panel.customUnit]).toEqual([3, 'day']);
    panel.setCustomCount(0);
    expect(panel.customCount).toBe(1);
    panel.setCustomCount(2.6);
    panel.customUnit = 'week';
    panel.openRow = 'repeat';
    panel.customOpen = true;
    panel.saveCustom();
    expect(reports).toEqual([{ dueDate: '2026-01-16T08:00:00.000Z', recurrence: 'custom:week:3' }]);
    expect([panel.openRow, panel.customOpen]).toEqual([null, false]);
  });
});

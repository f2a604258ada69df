// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  applySettingsToRoot,
  DEFAULT_SETTINGS,
  loadSettingsRecord,
  normaliseSettings,
  resolveAccent,
  type SettingsRecord
} from './settings';

describe('loading a stored record', () => {
  // [case, stored value, glass theme on, keys expected in the loaded record]
  it.each<[string, unknown, boolean, Partial<SettingsRecord>]>([
    ['nothing stored gives the defaults', undefined, false, { ...DEFAULT_SETTINGS }],
    ['a stored array gives the defaults', [1, 2], false, { ...DEFAULT_SETTINGS }],
    ['a version-1 record with no repeats gets one minute', { schemaVersion: 1, reminderRepeatIntervalMinutes: 0 }, false, { reminderRepeatIntervalMinutes: 1, schemaVersion: 5 }],
    ['a record without a version counts as version 1', { reminderRepeatIntervalMinutes: -2 }, false, { reminderRepeatIntervalMinutes: 1 }],
    ['a version-3 record keeps no repeats', { schemaVersion: 3, reminderRepeatIntervalMinutes: 0 }, false, { reminderRepeatIntervalMinutes: 0 }],
    ['a version-3 record keeps a negative interval for the send clamp', { schemaVersion: 3, reminderRepeatIntervalMinutes: -3 }, false, { reminderRepeatIntervalMinutes: -3 }],
    ['an interval of 45 becomes 30', { schemaVersion: 5, reminderRepeatIntervalMinutes: 45 }, false, { reminderRepeatIntervalMinutes: 30 }],
    ['an interval as text takes the default', { schemaVersion: 5, reminderRepeatIntervalMinutes: '5' }, false, { reminderRepeatIntervalMinutes: 1 }],
    ['an unknown theme becomes dark', { theme: 'neon' }, false, { theme: 'dark' }],
    ['glass without the glass theme becomes dark', { theme: 'glass' }, false, { theme: 'dark' }],
    ['glass with the glass theme stays', { theme: 'glass' }, true, { theme: 'glass' }],
    ['an unknown schedule becomes off', { reminderSchedule: 'hourly' }, false, { reminderSchedule: 'off' }],
    ['12 inks become 8', { inkPaletteCount: 12 }, false, { inkPaletteCount: 8 }],
    ['2.6 inks become 4', { inkPaletteCount: 2.6 }, false, { inkPaletteCount: 4 }],
    ['6.4 inks become 6', { inkPaletteCount: 6.4 }, false, { inkPaletteCount: 6 }],
    ['inks as text become 4', { inkPaletteCount: 'many' }, false, { inkPaletteCount: 4 }],
    ['an unknown accent takes system', { accentColor: 'plaid' }, false, { accentColor: 'system' }],
    ['a switch stored as text takes its default', { compactMode: 'yes', showTimeline: 0 }, false, { compactMode: false, showTimeline: true }],
    ['an old schema version is written as 5', { schemaVersion: 2, theme: 'paper' }, false, { schemaVersion: 5, theme: 'paper' }]
  ])('%s', (_case, stored, glass, expected) => {
    expect(loadSettingsRecord(stored, glass)).toMatchObject(expected);
  });

  it('keeps unknown keys after the known ones, in the defaults order', () => {
    const loaded = loadSettingsRecord({ futureFlag: 'x', theme: 'fog', launchOnStartup: true, schemaVersion: 5 });
    expect(Object.keys(loaded)).toEqual([...Object.keys(DEFAULT_SETTINGS), 'futureFlag']);
    expect(loaded.futureFlag).toBe('x');
  });

  it('hands back the same record when nothing needs normalising', () => {
    const record = { ...DEFAULT_SETTINGS };
    expect(normaliseSettings(record)).toBe(record);
  });
});

describe('accent resolution', () => {
  // [accent, theme, resolved name, base, hover]
  it.each([
    ['system', 'dark', 'emerald', '#2EBA7B', '#27996A'],
    ['system', 'midnight', 'ink', '#0D6EFD', '#0B5ED7'],
    ['system', 'light', 'ink', '#0D6EFD', '#0B5ED7'],
    ['system', 'glass', 'ink', '#0D6EFD', '#0B5ED7'],
    ['rose', 'dark', 'rose', '#FB7185', '#E11D48'],
    ['teal', 'paper', 'teal', '#14B8A6', '#0D9488'],
    ['unknown', 'dark', 'ink', '#0D6EFD', '#0B5ED7'],
    ['toString', 'dark', 'ink', '#0D6EFD', '#0B5ED7']
  ])('%s on %s resolves to %s', (accent, theme, name, base, hover) => {
    expect(resolveAccent(accent, theme)).toEqual({ name, colours: { base, hover } });
  });

  it('is drawn on the root: attributes, custom properties and the kept theme and scale', () => {
    const root = document.createElement('html');
    applySettingsToRoot(
      { ...DEFAULT_SETTINGS, theme: 'midnight', accentColor: 'system', compactMode: true, uiScale: 'large', fontFamily: 'mono' },
      root,
      localStorage
    );
    expect(root.getAttribute('data-theme')).toBe('midnight');
    expect(root.getAttribute('data-accent')).toBe('system');
    expect(root.getAttribute('data-accent-resolved')).toBe('ink');
    expect(root.style.getPropertyValue('--accent-color')).toBe('#0D6EFD');
    expect(root.style.getPropertyValue('--due-color-completed')).toBe('#0D6EFD');
    expect(root.getAttribute('data-density')).toBe('compact');
    expect(root.getAttribute('data-scale')).toBe('large');
    expect(root.getAttribute('data-font-family')).toBe('mono');
    expect(localStorage.getItem('quorvel-theme')).toBe('midnight');
    expect(localStorage.getItem('quorvel-ui-scale')).toBe('large');
  });

  it('draws glass as dark while the glass theme is off', () => {
    const root = document.createElement('html');
    applySettingsToRoot({ ...DEFAULT_SETTINGS, theme: 'glass' }, root, null, false);
    expect(root.getAttribute('data-theme')).toBe('dark');
  });
});

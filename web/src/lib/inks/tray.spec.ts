import { describe, expect, it } from 'vitest';
import { filterAfterDrop, filterColour, isScribbleDrag, readScribbleDrop, taskFromDrop, trayInks } from './tray';

describe('trayInks', () => {
  it.each<[number, string[]]>([
    [4, ['ember', 'lagoon', 'violet', 'forest']],
    [8, ['ember', 'lagoon', 'violet', 'forest', 'sunrise', 'midnight', 'coral', 'sky']],
    [0, ['ember']],
    [-3, ['ember']],
    [12, ['ember', 'lagoon', 'violet', 'forest', 'sunrise', 'midnight', 'coral', 'sky']],
    [4.6, ['ember', 'lagoon', 'violet', 'forest', 'sunrise']],
    [Number.NaN, ['ember', 'lagoon', 'violet', 'forest']],
    [Number.POSITIVE_INFINITY, ['ember', 'lagoon', 'violet', 'forest']]
  ])('offers for %s: %j', (count, expected) => {
    expect(trayInks(count).map((ink) => ink.id)).toEqual(expected);
  });
});

describe('the funnel', () => {
  it.each([
    ['all', 'lagoon', 'lagoon'],
    ['lagoon', 'lagoon', 'all'],
    ['ember', 'lagoon', 'lagoon'],
    ['none', 'ember', 'ember']
  ])('filter %s with %s dropped becomes %s', (filter, ink, expected) => {
    expect(filterAfterDrop(filter, ink)).toBe(expected);
  });

  it.each([
    ['none', 'color-mix(in srgb, var(--text-secondary) 80%, transparent)'],
    ['lagoon', '#2EC5CE'],
    ['all', 'var(--accent-color)']
  ])('colours the filter %s', (filter, expected) => {
    expect(filterColour(filter)).toBe(expected);
  });
});

describe('scribble drops', () => {
  const remembered = { text: 'remembered line', lineIds: ['l1', 'l2'], smartDue: { isoDate: '2026-03-11T08:00:00.000Z', cleanedText: 'remembered', raw: 'line' } };

  it.each<[string, readonly string[] | null, boolean, boolean]>([
    ['the scribble type', ['text/plain', 'application/quorvel-scribble'], false, true],
    ['plain text from outside', ['text/plain'], true, false],
    ['no type list while a line is dragged', null, true, true],
    ['no type list and nothing remembered', [], false, false]
  ])('counts %s', (_name, types, withRemembered, expected) => {
    expect(isScribbleDrag(types, withRemembered ? remembered : null)).toBe(expected);
  });

  it.each([
    [
      'the JSON payload',
      JSON.stringify({ text: '  buy stamps friday ', lineIds: ['a', 7], smartDue: { isoDate: '2026-03-13T08:00:00.000Z', cleanedText: 'buy stamps', raw: 'friday' } }),
      'ignored',
      null,
      { text: 'buy stamps friday', lineIds: ['a'], smartDue: { isoDate: '2026-03-13T08:00:00.000Z', cleanedText: 'buy stamps', raw: 'friday' } }
    ],
    ['the plain text with the remembered lines', '{"text":"  "}', ' typed ', remembered, { text: 'typed', lineIds: ['l1', 'l2'], smartDue: remembered.smartDue }],
    ['the remembered payload', 'not json', '   ', remembered, { text: 'remembered line', lineIds: ['l1', 'l2'], smartDue: remembered.smartDue }],
    ['nothing without text', '', '', { text: ' ', lineIds: [], smartDue: null }, null],
    ['a payload without line list or date', '{"text":"x","lineIds":"l1","smartDue":{"isoDate":3}}', '', null, { text: 'x', lineIds: [], smartDue: null }]
  ])('reads %s', (_name, json, plain, memory, expected) => {
    expect(readScribbleDrop(json, plain, memory)).toEqual(expected);
  });

  it.each([
    [{ text: 'call Ann tomorrow', lineIds: [], smartDue: { isoDate: 'D', cleanedText: ' call Ann ', raw: 'tomorrow' } }, { title: 'call Ann', dueDate: 'D' }],
    [{ text: 'tomorrow', lineIds: [], smartDue: { isoDate: 'D', cleanedText: '', raw: 'tomorrow' } }, { title: 'tomorrow', dueDate: 'D' }],
    [{ text: 'no date', lineIds: [], smartDue: null }, { title: 'no date', dueDate: null }]
  ])('makes a task of %j', (drop, expected) => {
    expect(taskFromDrop(drop)).toEqual(expected);
  });
});

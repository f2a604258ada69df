import { describe, expect, it } from 'vitest';
import { inkById, inkCatalogue } from './catalogue';
import { extractInkTag, normalizeInkWord, paletteInks, resolveInkWord, suggestInks, type InkOptions } from './ink-words';

const FOUR: InkOptions = { inkCount: 4 };

describe('the catalogue', () => {
  it('keeps the palette order and builds each accent from its two colours', () => {
    expect(inkCatalogue.map((ink) => ink.id).join(' ')).toBe(
      'ember lagoon violet forest sunrise midnight coral sky orchid sage copper shadow'
    );
    expect(inkById.get('ember')?.accent).toBe('linear-gradient(135deg, #FF6B6B 0%, #FF3D81 100%)');
    expect(inkById.get('shadow')?.accent).toBe('linear-gradient(135deg, #94A3B8 0%, #64748B 100%)');
  });
});

describe('ink word functions', () => {
  it.each([
    ['R-e-D!', 'red'],
    ['Sky 2', 'sky2'],
    ['', '']
  ])('normalizeInkWord(%j) is %j', (word, expected) => {
    expect(normalizeInkWord(word)).toBe(expected);
  });

  it.each([
    [{ inkCount: 2 }, ['ember', 'lagoon', 'violet']],
    [{ inkCount: 4.4 }, ['ember', 'lagoon', 'violet', 'forest']],
    [{ inkCount: 4.5 }, ['ember', 'lagoon', 'violet', 'forest', 'sunrise']],
    [{ inkCount: 20 }, ['ember', 'lagoon', 'violet', 'forest', 'sunrise', 'midnight', 'coral', 'sky']],
    [{ allowedInkIds: ['sky', 'ember'] }, ['ember', 'sky']],
    [{ allowedInkIds: [], inkCount: 3 }, ['ember', 'lagoon', 'violet']],
    [{ inkCount: Number.NaN }, inkCatalogue.map((ink) => ink.id)],
    [{}, inkCatalogue.map((ink) => ink.id)]
  ])('paletteInks(%j)', (options, expected) => {
    expect(paletteInks(options).map((ink) => ink.id)).toEqual(expected);
  });

  it.each([
    ['Red', {}, 'ember'],
    ['RED', FOUR, 'ember'],
    ['r-e-d', FOUR, 'ember'],
    ['blue', FOUR, null],
    ['blue', {}, 'sky'],
    ['green', FOUR, 'forest'],
    ['Lagoon', FOUR, 'lagoon'],
    ['sunrise', FOUR, null],
    ['sky', { allowedInkIds: ['sky'] }, 'sky'],
    ['red', { allowedInkIds: ['sky'] }, null],
    ['', {}, null],
    ['magenta', {}, null]
  ])('resolveInkWord(%j, %j) is %j', (word, options, expected) => {
    expect(resolveInkWord(word, options)).toBe(expected);
  });

  it.each([
    ['g', FOUR, ['forest']],
    ['', FOUR, ['ember', 'lagoon', 'violet', 'forest']],
    ['s', FOUR, []],
    ['v', FOUR, ['violet']],
    ['#E', FOUR, ['ember']],
    ['s', {}, ['sunrise', 'sky', 'sage', 'shadow']],
    ['', {}, ['ember', 'lagoon', 'violet', 'forest', 'sunrise', 'midnight', 'coral', 'sky']],
    ['o', { inkCount: 8 }, []],
    ['p', {}, ['coral']] // only the first synonym counts: purple's violet is not offered
  ])('suggestInks(%j, %j)', (query, options, expected) => {
    expect(suggestInks(query, options).map((s) => s.inkId)).toEqual(expected);
  });

  it('describes each suggestion by label and token', () => {
    expect(suggestInks('gr', FOUR)).toEqual([{ inkId: 'forest', label: 'Forest', token: 'forest' }]);
  });

  it.each([
    ['buy milk #red #violet', FOUR, { inkId: 'violet', cleanedText: 'buy milk #red', token: 'violet' }],
    ['#red', FOUR, { inkId: 'ember', cleanedText: '', token: 'red' }],
    ['a#red', FOUR, { inkId: null, cleanedText: 'a#red', token: null }],
    ['#2red', FOUR, { inkId: null, cleanedText: '#2red', token: null }],
    ['#blue buy milk', FOUR, { inkId: null, cleanedText: '#blue buy milk', token: null }],
    ['#Green  plants   here', FOUR, { inkId: 'forest', cleanedText: 'plants here', token: 'Green' }],
    ['call #violet #nope mom', FOUR, { inkId: 'violet', cleanedText: 'call #nope mom', token: 'violet' }],
    ['#red-dish tag', {}, { inkId: null, cleanedText: '#red-dish tag', token: null }]
  ])('extractInkTag(%j)', (text, options, expected) => {
    expect(extractInkTag(text, options)).toEqual(expected);
  });
});

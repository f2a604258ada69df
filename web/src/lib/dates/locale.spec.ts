import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDate, safeLocale, userLocale } from './locale';

afterEach(() => vi.unstubAllGlobals());

describe('locale', () => {
  // What web views report as the system locale, and the tag Intl is given.
  it.each<[string | undefined, string | undefined]>([
    ['de-DE', 'de-DE'],
    ['en-gb', 'en-GB'],
    ['C', undefined], // LANG=C
    ['en_US.UTF-8', undefined],
    ['', undefined],
    [undefined, undefined]
  ])('%j is used as %j', (reported, expected) => {
    expect(safeLocale(reported)).toBe(expected);
    vi.stubGlobal('navigator', { language: reported });
    expect(userLocale()).toBe(expected);
  });

  it('formats in the default locale when the reported one is not a tag', () => {
    vi.stubGlobal('navigator', { language: 'C' });
    const date = new Date(2026, 0, 15);
    expect(formatDate(date, { month: 'long' })).toBe(new Intl.DateTimeFormat(undefined, { month: 'long' }).format(date));
    expect(formatDate(date, { month: 'long' }, 'C')).toBe(new Intl.DateTimeFormat(undefined, { month: 'long' }).format(date));
  });

  it('follows the reported locale when it is a tag', () => {
    vi.stubGlobal('navigator', { language: 'de-DE' });
    expect(formatDate(new Date(2026, 0, 15), { month: 'long' })).toBe('Januar');
  });
});

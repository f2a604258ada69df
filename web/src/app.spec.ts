// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import template from './app.html?raw';

const bootScript = /<script>([\s\S]*?)<\/script>/.exec(template)?.[1] ?? '';

function boot(systemPrefersLight: boolean): void {
  window.matchMedia = ((query: string) => ({
    matches: query === '(prefers-color-scheme: light)' && systemPrefersLight
  })) as unknown as typeof window.matchMedia;
  new Function(bootScript)();
}

const root = document.documentElement;

afterEach(() => {
  root.removeAttribute('data-theme');
  root.removeAttribute('data-scale');
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('boot script of index.html', () => {
  it.each([
    { theme: 'light', prefersLight: false, expected: 'light' },
    { theme: 'dark', prefersLight: true, expected: 'dark' },
    { theme: 'paper', prefersLight: true, expected: 'light' },
    { theme: 'paper', prefersLight: false, expected: 'dark' },
    { theme: null, prefersLight: true, expected: 'light' },
    { theme: null, prefersLight: false, expected: 'dark' }
  ])('stored theme $theme (system light: $prefersLight) boots as $expected', ({ theme, prefersLight, expected }) => {
    if (theme !== null) localStorage.setItem('quorvel-theme', theme);
    boot(prefersLight);
    expect(root.getAttribute('data-theme')).toBe(expected);
  });

  it.each([
    { scale: null, expected: 'medium' },
    { scale: 'small', expected: 'small' },
    { scale: 'large', expected: 'large' },
    { scale: 'huge', expected: 'medium' }
  ])('stored scale $scale boots as $expected', ({ scale, expected }) => {
    if (scale !== null) localStorage.setItem('quorvel-ui-scale', scale);
    boot(false);
    expect(root.getAttribute('data-scale')).toBe(expected);
  });

  it('leaves both attributes unset when local storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(() => boot(true)).not.toThrow();
    expect([root.hasAttribute('data-theme'), root.hasAttribute('data-scale')]).toEqual([false, false]);
  });
});

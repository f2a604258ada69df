// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { ListWindow } from './list-window.svelte';

const innerHeight = window.innerHeight;
afterEach(() => Object.defineProperty(window, 'innerHeight', { value: innerHeight, configurable: true }));

describe('the first frame of sections the window has not placed', () => {
  // [case, window height, section sizes, cards drawn per section]
  it.each<[string, number, number[], number[]]>([
    ['one allowance is shared in section order', 640, [4, 30, 8], [4, 6, 0]],
    ['a window as tall as many cards still draws at most 24', 4000, [20, 20], [20, 4]],
    ['small sections all fit', 640, [2, 3], [2, 3]]
  ])('%s', (_name, height, sizes, drawn) => {
    Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
    const spans = new ListWindow().spansOf(sizes.map((count, index) => ({ key: `s${index}`, count })));
    expect(sizes.map((_, index) => spans[`s${index}`].end - spans[`s${index}`].start)).toEqual(drawn);
  });

  it('keeps the span of a section it has placed and shares the allowance among the others', () => {
    Object.defineProperty(window, 'innerHeight', { value: 640, configurable: true });
    const view = new ListWindow();
    view.spans = { placed: { start: 40, end: 60, before: 2000, after: 500 } };
    const spans = view.spansOf([
      { key: 'placed', count: 100 },
      { key: 'new', count: 50 }
    ]);
    expect(spans.placed).toEqual({ start: 40, end: 60, before: 2000, after: 500 });
    expect(spans.new).toEqual({ start: 0, end: 10, before: 0, after: 0 });
  });
});

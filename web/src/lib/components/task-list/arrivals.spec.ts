import { describe, expect, it, vi } from 'vitest';

vi.mock('$lib/stores/tasks.svelte', () => ({ taskStore: { start: () => Promise.resolve() } }));

const { Arrivals } = await import('./arrivals');
const ids = (prefix: string, count: number) => Array.from({ length: count }, (_, index) => `${prefix}${index}`);

describe('cards that fade in', () => {
  // [case, tasks added after the first load, whether the added cards fade in]
  it.each<[string, number, boolean]>([
    ['a task just created', 1, true],
    ['a few tasks from another device', 12, true],
    ['a whole list arriving at once (a sign-in)', 13, false]
  ])('%s', async (_name, added, fades) => {
    const arrivals = new Arrivals();
    await new Promise((resolve) => setTimeout(resolve, 0)); // the first load has settled
    arrivals.note(ids('old', 3));
    arrivals.note([...ids('old', 3), ...ids('new', added)]);
    expect(ids('new', added).map((id) => arrivals.take(id))).toEqual(ids('new', added).map(() => fades));
    expect(arrivals.take('old0')).toBe(false);
  });
});

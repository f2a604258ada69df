import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastQueue } from './toast-queue.svelte';

describe('ToastQueue', () => {
  let toasts: ToastQueue;
  beforeEach(() => {
    vi.useFakeTimers();
    toasts = new ToastQueue();
  });
  afterEach(() => {
    toasts.dispose();
    vi.useRealTimers();
  });

  const state = () => (toasts.current ? `${toasts.current.message}${toasts.current.leaving ? ' (leaving)' : ''}` : 'none');

  it('shows a toast for 1800 ms, leaving from 1560 ms', () => {
    toasts.show('Task completed. Nice job.');
    const seen: [number, string][] = [];
    for (const at of [0, 1559, 1560, 1799, 1800]) {
      vi.advanceTimersByTime(at - (seen.at(-1)?.[0] ?? 0));
      seen.push([at, state()]);
    }
    expect(seen).toEqual([
      [0, 'Task completed. Nice job.'],
      [1559, 'Task completed. Nice job.'],
      [1560, 'Task completed. Nice job. (leaving)'],
      [1799, 'Task completed. Nice job. (leaving)'],
      [1800, 'none']
    ]);
  });

  it('lets a second toast 1 s later replace the first and stay its full 1800 ms', () => {
    toasts.show('first');
    const firstId = toasts.current!.id;
    vi.advanceTimersByTime(1000);
    toasts.show('second');
    expect(toasts.current!.id).not.toBe(firstId);
    vi.advanceTimersByTime(1559);
    expect(state()).toBe('second');
    vi.advanceTimersByTime(1);
    expect(state()).toBe('second (leaving)');
    vi.advanceTimersByTime(240);
    expect(state()).toBe('none');
  });

  it('gives the same message shown twice a fresh element', () => {
    toasts.show('same');
    const first = toasts.current!.id;
    toasts.show('same');
    expect(toasts.current!.id).toBe(first + 1);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reminderPulse } from './reminder-pulse.svelte';

afterEach(() => {
  vi.useRealTimers();
});

describe('reminderPulse', () => {
  it('restarts a pulse that is pulsed again and ends it 2000 ms after the second call', () => {
    vi.useRealTimers();
    vi.useFakeTimers();
    reminderPulse.pulseTask('');
    expect(reminderPulse.current.size).toBe(0);
    reminderPulse.pulseTask('t1');
    vi.advanceTimersByTime(1500);
    const seen: boolean[] = [];
    const stop = reminderPulse.subscribe((ids) => seen.push(ids.has('t1')));
    reminderPulse.pulseTask('t1');
    vi.advanceTimersByTime(100);
    expect(seen).toEqual([true, false, true]);
    vi.advanceTimersByTime(1850);
    expect(reminderPulse.current.has('t1')).toBe(true);
    vi.advanceTimersByTime(100);
    expect(reminderPulse.current.has('t1')).toBe(false);
    stop();
  });
});

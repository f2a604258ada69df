import { describe, expect, it } from 'vitest';
import { activeSchedulePicker, schedulePickerKey } from './schedule-picker.svelte';

describe('activeSchedulePicker', () => {
  it('lets a card clear the open schedule picker only while it is its own', () => {
    activeSchedulePicker.set(schedulePickerKey('a'));
    activeSchedulePicker.set(schedulePickerKey('b'));
    activeSchedulePicker.release('task:a');
    expect(activeSchedulePicker.current).toBe('task:b');
    activeSchedulePicker.release('task:b');
    expect(activeSchedulePicker.current).toBeNull();
  });
});

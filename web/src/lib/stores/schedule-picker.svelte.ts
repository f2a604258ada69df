// The one open schedule picker: "task:" + the id of the card whose picker is open, or null. A card
// that opens its picker writes its key; every other card sees the key is not its own and closes.

import { ValueStore } from './value-store.svelte';

export function schedulePickerKey(taskId: string): string {
  return `task:${taskId}`;
}

class SchedulePickerStore extends ValueStore<string | null> {
  constructor() {
    super(null);
  }

  /** Clears the open picker only when it is still the caller's, so a newer card's picker stays. */
  release(key: string): void {
    if (this.current === key) this.set(null);
  }
}

export const activeSchedulePicker = new SchedulePickerStore();

export const releaseSchedulePicker = (key: string): void => activeSchedulePicker.release(key);

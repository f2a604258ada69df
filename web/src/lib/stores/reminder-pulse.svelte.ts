// The reminder pulse: the ids of the task cards that pulse now, each with its pending end timer.

import { onNextFrame } from '$lib/utils/next-frame';
import { ValueStore, type ReadableValue } from './value-store.svelte';

class ReminderPulseStore implements ReadableValue<ReadonlySet<string>> {
  readonly #pulsing = new ValueStore<ReadonlySet<string>>(new Set());
  readonly #timers = new Map<string, ReturnType<typeof setTimeout>>();

  get current(): ReadonlySet<string> {
    return this.#pulsing.current;
  }

  subscribe(run: (ids: ReadonlySet<string>) => void): () => void {
    return this.#pulsing.subscribe(run);
  }

  #set(id: string, on: boolean): void {
    const next = new Set(this.#pulsing.current);
    if (on) next.add(id);
    else next.delete(id);
    this.#pulsing.set(next);
  }

  /** Pulses a card for `duration` ms; pulsing it again restarts its animation and its timer. */
  pulseTask(id: string, duration = 2000): void {
    if (!id) return;
    if (this.#pulsing.current.has(id)) {
      this.#set(id, false);
      onNextFrame(() => this.#set(id, true));
    } else {
      this.#set(id, true);
    }
    clearTimeout(this.#timers.get(id));
    this.#timers.set(
      id,
      setTimeout(() => {
        this.#timers.delete(id);
        this.#set(id, false);
      }, duration)
    );
  }
}

export const reminderPulse = new ReminderPulseStore();

export const pulseTask = (id: string, duration?: number): void => reminderPulse.pulseTask(id, duration);

// The page tint: which ink dominates the tasks in view, and a shown ink that follows it only
// after the dominant ink has held for 300 ms, so a quick switch back and forth never flashes.

import type { UiTask } from '$lib/models/task';

export const TINT_DELAY_MS = 300;
const SAMPLE_ABOVE = 100; // longer lists are sampled, every tenth task

/** The ink that occurs most often; ties go to the one seen first; null for an empty list. */
export function dominantInk(inks: readonly string[]): string | null {
  const counts = new Map<string, number>();
  let best: string | null = null;
  let bestCount = 0;
  for (const ink of inks) counts.set(ink, (counts.get(ink) ?? 0) + 1);
  // Map keeps first-occurrence order, so a strict comparison keeps the earliest of equal counts.
  for (const [ink, count] of counts) {
    if (count > bestCount) {
      best = ink;
      bestCount = count;
    }
  }
  return best;
}

/** Whether the ink filter ("all", "none" or an ink id) shows a task with this ink. */
export function filterShows(filter: string, ink: string | null): boolean {
  if (filter === 'all') return true;
  if (filter === 'none') return ink === null;
  return ink === filter;
}

/**
 * The inks of the open, inked tasks the filter shows, in list order; of a list longer than 100
 * tasks only every tenth task is looked at.
 */
export function activeInkColors(tasks: readonly UiTask[], filter: string): string[] {
  const shown = tasks.filter((task) => filterShows(filter, task.ink));
  const step = shown.length > SAMPLE_ABOVE ? 10 : 1;
  const inks: string[] = [];
  for (let index = 0; index < shown.length; index += step) {
    const task = shown[index];
    if (!task.isCompleted && task.ink) inks.push(task.ink);
  }
  return inks;
}

export interface TintClock {
  setTimeout: (run: () => void, ms: number) => ReturnType<typeof setTimeout>;
  clearTimeout: (handle: ReturnType<typeof setTimeout>) => void;
}

const realClock: TintClock = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle)
};

/**
 * Follows the dominant ink with a delay: a change is applied 300 ms after it was seen, a further
 * change restarts the wait, and a change back to the shown ink cancels it. `onApply` hears the
 * previous and the new shown ink. Started with `undefined` (the tasks are not loaded yet), the
 * first dominant ink it is given is shown at once and reported to no one: the stored tasks
 * arriving are where the tint starts, not a change of it.
 */
export class TintFollower {
  #shown: string | null | undefined;
  #pending: ReturnType<typeof setTimeout> | null = null;
  readonly #clock: TintClock;
  readonly #onApply: (from: string | null, to: string | null) => void;

  constructor(initial: string | null | undefined, onApply: (from: string | null, to: string | null) => void, clock: TintClock = realClock) {
    this.#shown = initial;
    this.#onApply = onApply;
    this.#clock = clock;
  }

  /** The shown ink; null before the first dominant ink is known. */
  get shown(): string | null {
    return this.#shown ?? null;
  }

  follow(dominant: string | null): void {
    this.cancel();
    if (this.#shown === undefined) {
      this.#shown = dominant;
      return;
    }
    if (dominant === this.#shown) return;
    this.#pending = this.#clock.setTimeout(() => {
      this.#pending = null;
      const from = this.#shown ?? null;
      this.#shown = dominant;
      this.#onApply(from, dominant);
    }, TINT_DELAY_MS);
  }

  cancel(): void {
    if (this.#pending !== null) this.#clock.clearTimeout(this.#pending);
    this.#pending = null;
  }
}

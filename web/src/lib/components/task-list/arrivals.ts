// Which cards fade in: only tasks that appear in the store after its first load (a task just
// created or duplicated). Cards that merely come into view while scrolling, or that move to
// another section, are drawn at once, and so is a list that arrives whole (an account's list
// after signing in): more new tasks at once than a screen shows are a list being loaded.

import { taskStore } from '$lib/stores/tasks.svelte';

/** New tasks in one change above which the change is a list being loaded: none of them fades in. */
const MOST_ARRIVALS = 12;

export class Arrivals {
  #known = new Set<string>();
  #fresh = new Set<string>();
  #loaded = false;
  #seen = false; // the first note is the list as it stands when shown: nothing in it is new

  constructor() {
    // The page started the store before any list mounted; this is that same first load.
    void taskStore.start().then(() => (this.#loaded = true));
  }

  /** Notes the ids now in the store; those unseen since the first load count as new. */
  note(ids: Iterable<string>): void {
    const arrived: string[] = [];
    for (const id of ids) {
      if (this.#known.has(id)) continue;
      this.#known.add(id);
      arrived.push(id);
    }
    if (this.#seen && this.#loaded && arrived.length <= MOST_ARRIVALS) for (const id of arrived) this.#fresh.add(id);
    this.#seen = true;
  }

  /** True once for a new task: its first card fades in, later ones do not. */
  take(id: string): boolean {
    return this.#fresh.delete(id);
  }
}

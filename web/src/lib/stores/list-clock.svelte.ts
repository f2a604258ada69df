// The "now" that the task list, its cards and the calendar read for everything that follows the
// clock: sections, due labels, late marks, timeline progress and overdue markers. Cards run no
// timer of their own; they compute their display state again whenever this value moves. It moves
// every 60 s while a view follows it, and at once when the wall clock jumps against the page's
// monotonic clock: the page's timers do not count time the machine spent asleep, so after a wake
// the minute timer alone could leave hours-old labels up for another minute.

const NOW_REFRESH_MS = 60_000;
/** How often the wall clock is compared with the monotonic clock. */
const CLOCK_JUMP_CHECK_MS = 2_000;
/** How far the two clocks may drift apart between two checks before it counts as a jump (a busy page runs its timers late, but both clocks see that delay). */
const CLOCK_JUMP_MS = 5_000;

class ListClock {
  current = $state(new Date());
  #followers = 0;
  #stop: (() => void) | null = null;

  /**
   * Keeps "now" moving until the returned function is called; each view that shows dates follows
   * it while mounted. The first follower also brings it up to date at once.
   */
  follow(): () => void {
    if (this.#followers++ === 0) this.#start();
    let following = true;
    return () => {
      if (!following) return;
      following = false;
      if (--this.#followers > 0) return;
      this.#stop?.();
      this.#stop = null;
    };
  }

  #start(): void {
    this.current = new Date();
    let wall = Date.now();
    let monotonic = performance.now();
    const minute = setInterval(() => (this.current = new Date()), NOW_REFRESH_MS);
    const jumps = setInterval(() => {
      const drift = Date.now() - wall - (performance.now() - monotonic);
      wall = Date.now();
      monotonic = performance.now();
      if (Math.abs(drift) > CLOCK_JUMP_MS) this.current = new Date();
    }, CLOCK_JUMP_CHECK_MS);
    this.#stop = () => {
      clearInterval(minute);
      clearInterval(jumps);
    };
  }
}

export const listClock = new ListClock();

// The spring that moves the tab strip's highlight pill: its left edge, width and opacity, each
// stepped with stiffness 0.28 and damping 0.8 in steps of STEP_MS.
//
// Each step moves a value by its velocity plus the spring's pull towards the target less the
// damping of that velocity; a value whose step and distance to the target are both under its
// precision is placed on the target. Steps follow the clock from the moment the pill is aimed, not
// the frame rate, so the motion takes as long on any display and on a busy page, as the page's
// other transitions do: a late frame shows the pill where the clock says. The first frame after
// aiming counts as one 60 Hz frame at least, so the pill moves in the very frame where it first
// shows. The place aimed at is read in that first frame: reading the tab's layout where it is
// aimed would force a layout of its own, besides the one the frame does.

export interface PillPlace {
  left: number;
  width: number;
  opacity: number;
}

export const STIFFNESS = 0.28;
export const DAMPING = 0.8;
/** One step of the spring, in milliseconds. */
export const STEP_MS = 1000 / 120;
const FRAME_MS = 1000 / 60;
/** Under these a value is on its target: a finer tail would repaint edges nobody sees. */
const PRECISION: PillPlace = { left: 0.25, width: 0.25, opacity: 0.01 };
const KEYS = ['left', 'width', 'opacity'] as const;

/** Most steps one frame catches up on: the whole motion is about twelve. */
const MAX_STEPS_PER_FRAME = 60;

export interface FrameClock {
  /** The time, on the clock frames are stamped with. */
  now(): number;
  request(callback: (now: number) => void): number;
  cancel(handle: number): void;
}

const browserClock: FrameClock = {
  now: () => performance.now(),
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle)
};

export class PillSpring {
  /** What the pill shows now. */
  current: PillPlace = $state({ left: 0, width: 0, opacity: 0 });
  #previous: PillPlace = { left: 0, width: 0, opacity: 0 };
  #target: PillPlace = { left: 0, width: 0, opacity: 0 };
  #clock: FrameClock;
  #frame: number | null = null;
  #lastFrame: number | null = null;
  #aimedAt = 0;
  #owed = 0;
  #reading: (() => PillPlace | null) | null = null;

  constructor(clock: FrameClock = browserClock) {
    this.#clock = clock;
  }

  /**
   * Aims the pill at the place `read` gives when the next frame is drawn (none: the aim it had);
   * it moves from where it is, keeping its speed, and the time counts from now.
   */
  aim(read: () => PillPlace | null): void {
    this.#reading = read;
    if (this.#frame !== null) return;
    this.#aimedAt = this.#clock.now();
    this.#frame = this.#clock.request((now) => this.#onFrame(now));
  }

  /** Stops moving (the component is gone). */
  stop(): void {
    this.#reading = null;
    if (this.#frame !== null) this.#clock.cancel(this.#frame);
    this.#frame = null;
    this.#lastFrame = null;
  }

  #onFrame(now: number): void {
    if (this.#reading) {
      const place = this.#reading();
      this.#reading = null;
      if (place) this.#target = { ...place };
    }
    const elapsed = this.#lastFrame === null ? Math.max(now - this.#aimedAt, FRAME_MS) : Math.max(now - this.#lastFrame, 0);
    this.#lastFrame = now;
    this.#owed = Math.min(this.#owed + elapsed, MAX_STEPS_PER_FRAME * STEP_MS);
    let settled = false;
    let next = this.current;
    // (The small allowance keeps a frame of exactly two steps from losing one to rounding.)
    while (this.#owed >= STEP_MS - 1e-6 && !settled) {
      this.#owed -= STEP_MS;
      [next, settled] = this.#step(next);
    }
    this.current = next;
    if (settled) {
      this.#frame = null;
      this.#lastFrame = null;
      this.#owed = 0;
    } else {
      this.#frame = this.#clock.request((time) => this.#onFrame(time));
    }
  }

  #step(now: PillPlace): [PillPlace, boolean] {
    const next = { ...now };
    let settled = true;
    for (const key of KEYS) {
      const velocity = now[key] - this.#previous[key];
      const distance = this.#target[key] - now[key];
      const move = velocity + STIFFNESS * distance - DAMPING * velocity;
      if (Math.abs(move) < PRECISION[key] && Math.abs(distance) < PRECISION[key]) {
        next[key] = this.#target[key];
      } else {
        next[key] = now[key] + move;
        settled = false;
      }
    }
    this.#previous = settled ? { ...next } : now;
    return [next, settled];
  }
}

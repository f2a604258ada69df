import { describe, expect, it } from 'vitest';
import { PillSpring, type FrameClock, type PillPlace } from './pill-spring.svelte';

/** A frame clock run by hand: `frame(ms)` runs the waiting callback that many ms after the last. */
function manualClock() {
  let waiting: ((now: number) => void) | null = null;
  let now = 0;
  const clock: FrameClock = {
    now: () => now,
    request(callback) {
      waiting = callback;
      return 1;
    },
    cancel() {
      waiting = null;
    }
  };
  return {
    clock,
    get waiting() {
      return waiting !== null;
    },
    /** Lets `ms` pass without a frame (the page is busy). */
    wait(ms: number) {
      now += ms;
    },
    frame(ms: number) {
      now += ms;
      const run = waiting;
      waiting = null;
      run?.(now);
    }
  };
}

const TAB: PillPlace = { left: 4, width: 60, opacity: 1 };

/** Frames of `ms` until the spring stops asking for one; the places shown, in order. */
function framesUntilSettled(spring: PillSpring, driver: ReturnType<typeof manualClock>, ms: number): PillPlace[] {
  const shown: PillPlace[] = [];
  for (let i = 0; i < 500 && driver.waiting; i++) {
    driver.frame(ms);
    shown.push({ ...spring.current });
  }
  return shown;
}

describe('the tab highlight spring', () => {
  it('starts invisible at the left edge and moves in the first frame after aiming', () => {
    const driver = manualClock();
    const spring = new PillSpring(driver.clock);
    expect(spring.current).toEqual({ left: 0, width: 0, opacity: 0 });
    spring.aim(() => TAB);
    driver.frame(1);
    // Two steps from rest: 0.28 of the distance, then 0.28 of what is left plus the kept speed
    // less its damping (0.28 × 0.2) — 0.5376 of the way.
    expect(spring.current.width).toBeCloseTo(60 * 0.5376, 9);
    expect(spring.current.left).toBeCloseTo(4 * 0.5376, 9);
    expect(spring.current.opacity).toBeCloseTo(0.5376, 9);
  });

  it('ends exactly on the tab and then asks for no more frames', () => {
    const driver = manualClock();
    const spring = new PillSpring(driver.clock);
    spring.aim(() => TAB);
    const shown = framesUntilSettled(spring, driver, 1000 / 60);
    expect(shown.at(-1)).toEqual(TAB);
    expect(driver.waiting).toBe(false);
    // Heavily damped: it never overshoots the tab.
    for (const place of shown) expect(place.width).toBeLessThanOrEqual(60);
  });

  it.each([
    ['60 Hz', 1000 / 60],
    ['144 Hz', 1000 / 144],
    ['30 Hz', 1000 / 30]
  ])('takes the same time at %s', (_, ms) => {
    const reference = manualClock();
    const atSixty = new PillSpring(reference.clock);
    atSixty.aim(() => TAB);
    const sixtyMs = framesUntilSettled(atSixty, reference, 1000 / 60).length * (1000 / 60);

    const driver = manualClock();
    const spring = new PillSpring(driver.clock);
    spring.aim(() => TAB);
    const took = framesUntilSettled(spring, driver, ms).length * ms;
    // Within a frame either way, besides the 60 Hz frame's worth the first frame moves at once.
    expect(Math.abs(took - sixtyMs)).toBeLessThanOrEqual(Math.max(ms, 1000 / 60) + 1000 / 60);
  });

  it.each([
    ['a first frame that comes late', (driver: ReturnType<typeof manualClock>) => driver.frame(75)],
    ['a long frame on the way', (driver: ReturnType<typeof manualClock>) => (driver.frame(1000 / 60), driver.frame(75 - 1000 / 60))]
  ])('after %s shows the pill where the clock says', (_, run) => {
    const late = manualClock();
    const spring = new PillSpring(late.clock);
    spring.aim(() => TAB);
    run(late);

    const steady = manualClock();
    const reference = new PillSpring(steady.clock);
    reference.aim(() => TAB);
    for (let i = 0; i < 3; i += 1) steady.frame(25);
    // 75 ms are nine of the 120 Hz steps either way.
    expect(spring.current.width).toBeCloseTo(reference.current.width, 9);
    expect(spring.current.width).toBeGreaterThan(59);
  });

  it('counts the time from aiming, not from the frame the pill was aimed in', () => {
    const driver = manualClock();
    const spring = new PillSpring(driver.clock);
    driver.wait(500);
    spring.aim(() => TAB);
    driver.frame(1);
    expect(spring.current.width).toBeCloseTo(60 * 0.5376, 9);
  });

  it('reads the place aimed at in its next frame, counting the time from aiming', () => {
    const driver = manualClock();
    const spring = new PillSpring(driver.clock);
    const reads: number[] = [];
    spring.aim(() => {
      reads.push(driver.clock.now());
      return TAB;
    });
    driver.wait(20);
    expect(reads).toEqual([]);
    driver.frame(5);
    expect(reads).toEqual([25]);
    // 25 ms after aiming: three 120 Hz steps, as for a spring aimed right before a 25 ms frame.
    const reference = manualClock();
    const given = new PillSpring(reference.clock);
    given.aim(() => TAB);
    reference.frame(25);
    expect(spring.current).toEqual(given.current);

    // Re-aimed while moving, with nothing to read: it keeps the place it had.
    spring.aim(() => null);
    const shown = framesUntilSettled(spring, driver, 1000 / 60);
    expect(shown.at(-1)).toEqual(TAB);
    expect(reads).toHaveLength(1);
  });

  it('keeps its speed when aimed at another tab on the way, and stops where it was when stopped', () => {
    const driver = manualClock();
    const spring = new PillSpring(driver.clock);
    spring.aim(() => TAB);
    driver.frame(1000 / 60);
    const before = spring.current.left;
    spring.aim(() => ({ left: 120, width: 70, opacity: 1 }));
    driver.frame(1000 / 60);
    expect(spring.current.left).toBeGreaterThan(before);
    const shown = framesUntilSettled(spring, driver, 1000 / 60);
    expect(shown.at(-1)).toEqual({ left: 120, width: 70, opacity: 1 });

    spring.aim(() => TAB);
    driver.frame(1000 / 60);
    const stoppedAt = { ...spring.current };
    spring.stop();
    expect(driver.waiting).toBe(false);
    driver.frame(1000 / 60);
    expect(spring.current).toEqual(stoppedAt);
  });
});

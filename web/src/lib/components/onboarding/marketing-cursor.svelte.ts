// The demo pointer the scripted demonstrations move across the page, and its animation: an eased
// quadratic path from one point to another, optionally bowed, wobbling and overshooting.

export interface CursorState {
  visible: boolean;
  x: number;
  y: number;
  pressed: boolean;
}

const HIDDEN: CursorState = { visible: false, x: -9999, y: -9999, pressed: false };

class MarketingCursorStore {
  current = $state<CursorState>({ ...HIDDEN });
}

export const marketingCursor = new MarketingCursorStore();

export function showMarketingCursor(position: { x: number; y: number; pressed?: boolean }): void {
  marketingCursor.current = { visible: true, x: position.x, y: position.y, pressed: position.pressed ?? false };
}

export function moveMarketingCursor(change: Partial<Omit<CursorState, 'visible'>>): void {
  marketingCursor.current = { ...marketingCursor.current, ...change, visible: true };
}

export function hideMarketingCursor(): void {
  marketingCursor.current = { ...HIDDEN };
}

export interface Point {
  x: number;
  y: number;
}

/** Eased progress: a back-out curve that passes the end a little and settles, or a quartic ease-out. */
export function easeCursor(t: number, overshoot: boolean): number {
  if (!overshoot) return 1 - (1 - t) ** 4;
  const u = t - 1;
  return 1 + 2.70158 * u ** 3 + 1.70158 * u ** 2;
}

/** The point on the path at progress t (0…1) with eased progress e. */
export function cursorPathPoint(from: Point, to: Point, t: number, e: number, curve: number): Point {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = Math.max(1, Math.hypot(dx, dy));
  const side = to.x > from.x ? 1 : -1;
  const bend = curve * side * (1 - t);
  const control = { x: (from.x + to.x) / 2 + (-dy / length) * bend, y: (from.y + to.y) / 2 + (dx / length) * bend };
  const a = (1 - e) ** 2;
  const b = 2 * (1 - e) * e;
  const c = e ** 2;
  return { x: a * from.x + b * control.x + c * to.x, y: a * from.y + b * control.y + c * to.y };
}

export interface AnimateOptions {
  duration?: number;
  show?: boolean;
  pressed?: boolean;
  curve?: number;
  jitter?: number;
  overshoot?: boolean;
  onProgress?: (t: number) => void;
}

export function animateCursor(from: Point, to: Point, options: AnimateOptions = {}): Promise<void> {
  const { duration = 800, show = true, pressed = false, curve = 0, jitter = 0, overshoot = true, onProgress } = options;
  if (show) showMarketingCursor({ ...from, pressed });
  return new Promise((resolve) => {
    let start: number | null = null;
    const frame = (time: number) => {
      start ??= time;
      const elapsed = time - start;
      const t = Math.min(1, Math.max(0, duration > 0 ? elapsed / duration : 1));
      const point = cursorPathPoint(from, to, t, easeCursor(t, overshoot), curve);
      if (jitter && t > 0.1 && t < 0.9) {
        point.x += Math.sin(time / 32) * jitter;
        point.y += Math.cos(time / 28) * jitter;
      }
      moveMarketingCursor({ ...point, pressed });
      onProgress?.(t);
      if (t >= 1 && elapsed >= duration) {
        moveMarketingCursor({ ...to, pressed: false });
        resolve();
        return;
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

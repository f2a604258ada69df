// Waiting for the browser's next drawn frame; a 16 ms timer stands in where frames are not drawn
// (unit tests without a DOM).

/** Runs `run` once the next frame is drawn. */
export function onNextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 16);
}

/** Resolves after the browser has drawn the next frame. */
export function nextFrame(): Promise<void> {
  return new Promise((resolve) => onNextFrame(resolve));
}

/** Longest wait for a frame where none may be drawn (a hidden window draws no frames). */
const PAINT_WAIT_LIMIT_MS = 100;

/**
 * Resolves in a task of its own once the next frame has been drawn, or after 100 ms when no frame
 * comes: work started then never holds up the frame that shows what was just changed.
 */
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const limit = setTimeout(resolve, PAINT_WAIT_LIMIT_MS);
    onNextFrame(() =>
      setTimeout(() => {
        clearTimeout(limit);
        resolve();
      }, 0)
    );
  });
}

/** Runs `run` once the page is idle (after a short while where the browser cannot tell); gives the cancel. */
export function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(() => run());
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(run, 200);
  return () => clearTimeout(timer);
}

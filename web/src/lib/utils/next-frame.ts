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

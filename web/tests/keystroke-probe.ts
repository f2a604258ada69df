// Timing keystrokes in a benchmark page: from each keydown on the focused field to the end of the
// frame that follows it, as measured and as the page's own work. Shared by the benchmark scripts.
import type { Page } from 'playwright-core';

export interface KeySample {
  latency: number; // keydown → the next frame painted
  work: number; // the same without the time the page sat idle waiting for that frame to begin
}

/**
 * Installs the probe on the focused element. Each keydown records the time from the event to the
 * end of the frame that follows it (a task posted from the frame's callback runs once that frame has
 * been painted). A frame begins only at the next tick of the frame clock, so that time holds a wait
 * of up to one frame interval even on an empty page; the page's own work is that time less the idle
 * wait, from the end of handling the key (its events and the updates they queued) to the frame's
 * start. Samples so far are read back with `takeKeySamples`.
 */
export function installKeystrokeProbe(page: Page): Promise<void> {
  return page.evaluate(() => {
    const samples: { latency: number; work: number }[] = [];
    (window as unknown as { __keySamples: typeof samples }).__keySamples = samples;
    let handled = 0;
    const noteHandled = () => queueMicrotask(() => (handled = performance.now()));
    window.addEventListener('keydown', noteHandled);
    window.addEventListener('input', noteHandled);
    document.activeElement!.addEventListener(
      'keydown',
      (event) => {
        const start = event.timeStamp;
        handled = start;
        requestAnimationFrame((frameStart) => {
          const idle = Math.max(0, frameStart - handled);
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            const latency = performance.now() - start;
            samples.push({ latency, work: latency - idle });
          };
          channel.port2.postMessage(null);
        });
      },
      { capture: true }
    );
  });
}

/** The samples recorded since the last call. */
export function takeKeySamples(page: Page): Promise<KeySample[]> {
  return page.evaluate(() => (window as unknown as { __keySamples: KeySample[] }).__keySamples.splice(0));
}

/**
 * Waits until a random point of the next frame, as a typist's next key would come: pressed right
 * after each frame, every keystroke would wait a whole frame interval for the one after.
 */
export function waitRandomPointOfFrame(page: Page): Promise<unknown> {
  return page.evaluate((delay) => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, delay))), Math.random() * 16);
}

/** The value at or below which `p` percent of the sorted values lie (nearest rank). */
export function percentile(sorted: readonly number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

/** "median … p95 … max …" of some timings in ms. */
export function figures(values: readonly number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${percentile(sorted, 50).toFixed(2)} ms   p95 ${percentile(sorted, 95).toFixed(2)} ms   max ${sorted.at(-1)!.toFixed(2)} ms`;
}

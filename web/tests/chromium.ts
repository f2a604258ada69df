// Debian's Chromium for the browser tests and the benchmarks, and the wait for the main page to be
// ready. Kept apart from the test helpers: a benchmark script runs outside the test runner and
// cannot import it.
import { chromium, type Browser, type CDPSession, type Page } from 'playwright-core';

/**
 * Debian's Chromium, headless; `showScrollbars` keeps the scroll bars that headless runs hide,
 * `extraArgs` are command-line switches added after the usual ones.
 */
export function launchChromium(options: { showScrollbars?: boolean; extraArgs?: readonly string[] } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    ignoreDefaultArgs: options.showScrollbars ? ['--hide-scrollbars'] : undefined,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      ...(options.extraArgs ?? [])
    ]
  });
}

export async function waitForBoard(page: Page): Promise<void> {
  await page.getByRole('combobox', { name: 'Add a new task' }).waitFor();
  await page.waitForFunction(() => window.__QUORVEL_TEST_HOOKS__ !== undefined);
}

/**
 * Gives the page a new window size and waits until the page has had its resize event: the browser
 * hands the size to the page on its own time, and the page sees the new size some frames before
 * the event that tells it to lay out again (on a loaded machine, more frames than a test waits).
 */
export async function resizeWindow(page: Page, size: { width: number; height: number }): Promise<void> {
  type Watched = typeof globalThis & { __quorvelResized?: boolean };
  const current = page.viewportSize();
  if (current?.width === size.width && current.height === size.height) return;
  await page.evaluate(() => {
    (globalThis as Watched).__quorvelResized = false;
    addEventListener('resize', () => ((globalThis as Watched).__quorvelResized = true), { once: true });
  });
  await page.setViewportSize(size);
  await page.waitForFunction(
    ({ width, height }) => (globalThis as Watched).__quorvelResized === true && innerWidth === width && innerHeight === height,
    size
  );
}

/** Puts `text` on the notes pad's Inbox page through the page's test hooks, once the notes have loaded. */
export async function setInboxNote(page: Page, text: string): Promise<void> {
  await page.evaluate(async (value) => {
    const hooks = window.__QUORVEL_TEST_HOOKS__!.scribble!;
    await hooks.loaded();
    hooks.setPageText('inbox', value);
  }, text);
}

/** Starts the script profiler of a benchmark's page (nothing without a session). */
export async function startProfile(cdp: CDPSession | null): Promise<void> {
  if (!cdp) return;
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.start');
}

/** Stops the profiler and prints self time by function, the top 15: where the work went. */
export async function printProfile(cdp: CDPSession | null): Promise<void> {
  if (!cdp) return;
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map<string, number>();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const deltas = profile.timeDeltas ?? [];
  (profile.samples ?? []).forEach((id, index) => {
    const frame = byId.get(id)!.callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (deltas[index] ?? 0) / 1000);
  });
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`    ${ms.toFixed(0).padStart(6)} ms  ${key}`);
}

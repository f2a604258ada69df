// Debian's Chromium for the browser tests and the benchmarks, and the wait for the main page to be
// ready. Kept apart from the test helpers: a benchmark script runs outside the test runner and
// cannot import it.
import { chromium, type Browser, type Page } from 'playwright-core';

/** Debian's Chromium, headless; `showScrollbars` keeps the scroll bars that headless runs hide. */
export function launchChromium(options: { showScrollbars?: boolean } = {}): Promise<Browser> {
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
      '--no-first-run'
    ]
  });
}

export async function waitForBoard(page: Page): Promise<void> {
  await page.getByRole('combobox', { name: 'Add a new task' }).waitFor();
  await page.waitForFunction(() => window.__QUORVEL_TEST_HOOKS__ !== undefined);
}

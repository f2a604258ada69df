// One Debian Chromium for a file of browser-mode tests: launched before its first test and closed
// after its last; every context or page a test opens through it is closed after that test, so
// each test starts from a fresh browser profile.
import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { launchChromium } from './chromium';

export interface ChromiumSession {
  /** The file's browser; there from the first test on. */
  readonly browser: Browser;
  /** A fresh context, closed after the test that made it. */
  newContext(options?: BrowserContextOptions): Promise<BrowserContext>;
  /** A page in a fresh context of its own, closed after the test that made it. */
  newPage(options?: BrowserContextOptions): Promise<Page>;
  /** Closes a context or page made elsewhere (by openBoard, say) after the current test. */
  closeAfterTest<T extends BrowserContext | Page>(opened: T): T;
}

/** `extraArgs`: command-line switches Chromium needs for this file's tests. */
export function chromiumSession(extraArgs: readonly string[] = []): ChromiumSession {
  let browser: Browser | undefined;
  const opened: (BrowserContext | Page)[] = [];
  beforeAll(async () => {
    browser = await launchChromium({ extraArgs });
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    for (const item of opened.splice(0).reverse()) await item.close();
  });
  const closeAfterTest = <T extends BrowserContext | Page>(item: T): T => {
    opened.push(item);
    return item;
  };
  const session: ChromiumSession = {
    get browser() {
      if (!browser) throw new Error('Chromium is launched before the first test');
      return browser;
    },
    newContext: async (options) => closeAfterTest(await session.browser.newContext(options)),
    newPage: async (options) => closeAfterTest(await session.browser.newPage(options)),
    closeAfterTest
  };
  return session;
}

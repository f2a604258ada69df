// Opens the built main page in Debian's Chromium for the board's browser-mode tests: a fixed
// clock, time zone and locale, tasks kept in the browser cache, and small helpers to seed and read.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { UiTask } from '../src/lib/models/task';
import { chromiumSession, type ChromiumSession } from './browser-session';
import { launchChromium, waitForBoard } from './chromium';
import { ORIGIN, serveBuild } from './serve-build';

export { launchChromium, waitForBoard };

export const ZONE = 'Europe/Berlin';
/** Tuesday 10 March 2026, 10:00 in Berlin. */
export const NOW = new Date('2026-03-10T09:00:00.000Z');

export interface BoardOptions {
  now?: Date;
  /** Keep the "working offline" notice away (it covers the page on a first start without an account). */
  snoozeOfflineNotice?: boolean;
  viewport?: { width: number; height: number };
  /** Keep the first-start welcome card and tour (a fresh profile); by default the page starts past them. */
  firstStart?: boolean;
  /** Tasks already in the browser cache when the page first opens (kept across reloads). */
  storedTasks?: UiTask[];
  /** Script source run in the page before its own scripts. */
  initScript?: string;
}

export async function openBoard(browser: Browser, options: BoardOptions = {}): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    timezoneId: ZONE,
    locale: 'en-US',
    viewport: options.viewport ?? { width: 420, height: 720 }
  });
  const page = await context.newPage();
  await page.clock.install({ time: options.now ?? NOW });
  if (options.snoozeOfflineNotice ?? true) {
    await page.addInitScript(() =>
      localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000))
    );
  }
  if (options.storedTasks) {
    await page.addInitScript((text) => {
      if (localStorage.getItem('quorvel:web-tasks.json') === null) localStorage.setItem('quorvel:web-tasks.json', text);
    }, JSON.stringify({ tasks: options.storedTasks }));
  }
  if (options.initScript) await page.addInitScript(options.initScript);
  await serveBuild(page, { firstStart: options.firstStart });
  await page.goto(`${ORIGIN}/`);
  await waitForBoard(page);
  return { context, page };
}

export type Seed = { title: string; dueDate?: string | null; recurrence?: string; ink?: string | null; completed?: boolean };

/** Creates tasks through the task store, one after another; gives their ids in order. */
export function seed(page: Page, tasks: Seed[]): Promise<string[]> {
  return page.evaluate(async (list) => {
    const hooks = window.__QUORVEL_TEST_HOOKS__!;
    const ids: string[] = [];
    for (const { title, completed, ...options } of list) {
      const task = (await hooks.addTask(title, options))!;
      if (completed) await hooks.toggleComplete(task.id);
      ids.push(task.id);
    }
    return ids;
  }, tasks);
}

export function snapshot(page: Page): Promise<UiTask[]> {
  return page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.getSnapshot());
}

export const card = (page: Page, title: string) => page.locator('[data-task-id]', { has: page.getByText(title, { exact: true }) });

/** The titles shown in one section, in order. */
export function sectionTitles(page: Page, key: string): Promise<string[]> {
  return page.locator(`[data-section="${key}"] [id^="task-title-"]`).allTextContents();
}

/** Starts recording every toast message the page announces, in order; read them with `seenToasts`. */
export function watchToasts(page: Page): Promise<void> {
  return page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __seenToasts: string[] }).__seenToasts = seen;
    window.addEventListener('quorvel-toast', (event) => seen.push((event as CustomEvent<{ message: string }>).detail.message));
  });
}

export function seenToasts(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __seenToasts: string[] }).__seenToasts);
}

/** Opens the main page in a fresh context of the file's Chromium, closed after the test. */
export async function openBoardPage(session: ChromiumSession, options: BoardOptions = {}): Promise<Page> {
  const { context, page } = await openBoard(session.browser, options);
  session.closeAfterTest(context);
  return page;
}

export interface BoardSession {
  /** Opens the main page in a fresh context (closed after the test) and records its toasts. */
  open(options?: BoardOptions): Promise<Page>;
}

/** One Chromium for the file's tests, one fresh context per test. */
export function boardSession(): BoardSession {
  const chromium = chromiumSession();
  return {
    async open(options = {}) {
      const page = await openBoardPage(chromium, options);
      await watchToasts(page);
      return page;
    }
  };
}

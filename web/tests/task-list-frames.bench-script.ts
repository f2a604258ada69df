// Benchmark (prints figures, asserts nothing): the main page with 10,000 tasks in the store (a third
// of them completed), in Debian's Chromium.
//  1. A keystroke in the composer → the next painted frame, over 200 keystrokes (typing a task with
//     a date phrase and an ink tag, clearing the field now and then). Goal: 95th percentile < 16 ms.
//     Printed as is, without the wait for the frame clock (the page's own work), and beside the
//     same keystrokes on an empty store.
//  2. Scrolling the whole list, top to bottom, by a fixed distance each frame (the app paints
//     without GL compositing, so its scrolling runs on the page's thread as this does). A frame is
//     dropped when the gap between two animation frames holds more than one frame interval (the
//     interval measured on the idle page first). Goal: at most 1 dropped frame in 100. Printed
//     beside the same scroll over a static page: what the machine drops on its own.
// Run from web/: npm run bench:task-list (builds the page first). Options: --tasks N, --step PX
// (scroll distance per frame, default 120), --keys-only, --scroll-only, --profile (self time by
// function during each part).
import type { Browser, BrowserContext, CDPSession, Page } from 'playwright-core';
import type { UiTask } from '../src/lib/models/task';
import { launchChromium, printProfile, startProfile, waitForBoard } from './chromium';
import { figures, installKeystrokeProbe, percentile, takeKeySamples, waitRandomPointOfFrame, type KeySample } from './keystroke-probe';
import { ORIGIN, serveBuild } from './serve-build';

const option = (name: string, fallback: number) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
};
const COUNT = option('--tasks', 10_000);
const STEP_PX = option('--step', 120);
const KEYSTROKES = 200;
const WARM_UP = 20;
const PROFILE = process.argv.includes('--profile');
const ONLY_KEYS = process.argv.includes('--keys-only');
const ONLY_SCROLL = process.argv.includes('--scroll-only');
const DAY = 86_400_000;

/** A user's store: a third completed; the rest overdue, today, upcoming over a year and undated, with inks and repeats. */
function storedTasks(now: number, count: number): UiTask[] {
  const inks = ['ember', 'lagoon', 'violet', 'forest', null, null];
  const words = ['Call', 'Buy', 'Write to', 'Book', 'Fix', 'Plan', 'Read', 'Pay'];
  const things = ['the vet', 'groceries for the week', 'Sam about the lease', 'a table for Friday', 'the bike', 'the quarterly report draft'];
  return Array.from({ length: count }, (_, i) => {
    const completed = i % 3 === 0;
    const kind = i % 10;
    let due: number | null = null;
    if (kind === 1) due = now - (1 + (i % 20)) * DAY; // overdue
    else if (kind === 2) due = now + ((i % 8) - 4) * 3_600_000; // today
    else if (kind >= 3 && kind <= 7) due = now + (1 + (i % 365)) * DAY + (i % 24) * 3_600_000; // upcoming
    return {
      id: `bench-${String(i).padStart(5, '0')}`,
      title: `${words[i % words.length]} ${things[i % things.length]} ${i}`,
      dueDate: due === null ? null : new Date(due).toISOString(),
      isCompleted: completed,
      completedAt: completed ? new Date(now - (i % 400) * DAY).toISOString() : null,
      createdAt: new Date(now - 400 * DAY + i * 1000).toISOString(),
      sortOrder: i,
      recurrence: i % 17 === 0 ? 'weekly' : 'none',
      ink: inks[i % inks.length]
    };
  });
}

/** Long animation frames (over 50 ms) seen from now on, read back with `takeLongFrames`. */
function watchLongFrames(page: Page): Promise<void> {
  return page.evaluate(() => {
    const seen: number[] = [];
    (window as unknown as { __longFrames: number[] }).__longFrames = seen;
    try {
      new PerformanceObserver((list) => list.getEntries().forEach((entry) => seen.push(entry.duration))).observe({ type: 'long-animation-frame' });
    } catch {
      // a browser without the entry type: no long frames are counted
    }
  });
}

async function takeLongFrames(page: Page): Promise<number[]> {
  return page.evaluate(() => (window as unknown as { __longFrames: number[] }).__longFrames.splice(0));
}

async function typeInComposer(page: Page, cdp: CDPSession | null, label: string): Promise<KeySample[]> {
  const field = page.getByRole('combobox', { name: 'Add a new task' });
  await field.focus();
  await installKeystrokeProbe(page);
  await watchLongFrames(page);
  await startProfile(cdp);
  const text = 'call the vet tomorrow at 5pm #ember about the bill ';
  let typed = 0;
  for (let i = 0; i < WARM_UP + KEYSTROKES; i += 1) {
    if (typed === text.length) {
      // Clears the field the way a user would (two keystrokes, both measured), then types again.
      await page.keyboard.press('Control+A');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      await page.keyboard.press('Backspace');
      typed = 0;
      i += 1;
    } else {
      const key = text[typed++];
      await page.keyboard.press(key === ' ' ? 'Space' : key);
    }
    await waitRandomPointOfFrame(page);
  }
  await printProfile(cdp);
  const samples = (await takeKeySamples(page)).slice(WARM_UP);
  const longFrames = await takeLongFrames(page);
  console.log(`composer keystroke, ${label} (${samples.length} keystrokes, long frames (> 50 ms) ${longFrames.length})`);
  console.log(`  -> next painted frame:            ${figures(samples.map((sample) => sample.latency))}`);
  console.log(`  the page's work (no frame wait):  ${figures(samples.map((sample) => sample.work))}`);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Escape');
  return samples;
}

interface ScrollRun {
  interval: number;
  gaps: number[];
  distance: number;
  reachedEnd: boolean;
}

/** Scrolls the element of `selector` from top to bottom by `step` px each frame; gives the gaps between frames. */
function scrollRun(page: Page, selector: string): Promise<ScrollRun> {
  return page.evaluate(
    async ([within, step]): Promise<ScrollRun> => {
      const scroller = document.querySelector<HTMLElement>(within)!;
      const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
      // The frame interval of the idle page.
      const idle: number[] = [];
      let last = await frame();
      for (let i = 0; i < 90; i += 1) {
        const next = await frame();
        idle.push(next - last);
        last = next;
      }
      idle.sort((a, b) => a - b);
      const interval = idle[idle.length >> 1];
      scroller.scrollTop = 0;
      last = await frame();
      const gaps: number[] = [];
      let distance = 0;
      let stuck = 0;
      // Until the bottom stays reached (cards measured near the end can still lengthen the list).
      while (stuck < 10) {
        const before = scroller.scrollTop;
        scroller.scrollTop = before + step;
        distance += scroller.scrollTop - before;
        stuck = scroller.scrollTop === before ? stuck + 1 : 0;
        const next = await frame();
        gaps.push(next - last);
        last = next;
      }
      const reachedEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      return { interval, gaps: gaps.slice(0, gaps.length - 10), distance, reachedEnd };
    },
    [selector, STEP_PX] as const
  );
}

/** Prints a scroll run's frames; gives the dropped frames in 100. */
function reportScroll(label: string, run: ScrollRun, longFrames: number[]): number {
  const frames = run.gaps.map((gap) => Math.max(1, Math.round(gap / run.interval)));
  const shown = frames.length;
  const dropped = frames.reduce((sum, count) => sum + count - 1, 0);
  const perHundred = (100 * dropped) / (shown + dropped);
  const sorted = [...run.gaps].sort((a, b) => a - b);
  console.log(
    `${label}: ${Math.round(run.distance).toLocaleString('en')} px at ${STEP_PX} px a frame` +
      `${run.reachedEnd ? '' : ' (did not reach the end)'}, frame interval ${run.interval.toFixed(2)} ms`
  );
  console.log(
    `  ${shown} frames shown, ${dropped} dropped: ${perHundred.toFixed(2)} in 100   frame gap median ${percentile(sorted, 50).toFixed(2)} ms` +
      `   p95 ${percentile(sorted, 95).toFixed(2)} ms   p99 ${percentile(sorted, 99).toFixed(2)} ms   max ${sorted.at(-1)!.toFixed(2)} ms` +
      `   long frames (> 50 ms) ${longFrames.length}`
  );
  return perHundred;
}

async function scrollWholeList(page: Page, cdp: CDPSession | null): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await watchLongFrames(page);
  await startProfile(cdp);
  const run = await scrollRun(page, '.board__view');
  await printProfile(cdp);
  const perHundred = reportScroll('scrolling the whole list', run, await takeLongFrames(page));

  // The same distance over a page that does no work while scrolling: plain blocks, all drawn. What
  // it drops is the machine's share (other programs taking the processor), not the list's.
  const reference = await page.context().newPage();
  const blocks = Math.ceil(run.distance / 74);
  await reference.setContent(
    `<div id="view" style="height:100vh;overflow-y:auto;font:14px sans-serif">${'<div style="height:50px;margin:8px;padding:8px;border-radius:12px;box-shadow:0 1px 2px #0003">Call the vet<br><small>Tomorrow · 5:00 PM</small></div>'.repeat(blocks)}</div>`
  );
  await watchLongFrames(reference);
  const floor = reportScroll('the same over a static page (the machine\'s floor)', await scrollRun(reference, '#view'), await takeLongFrames(reference));
  await reference.close();
  console.log(`  goal <= 1 dropped in 100: ratio ${(perHundred / 1).toFixed(2)} (static page ${floor.toFixed(2)})`);
}

/** The main page in a fresh context with `count` tasks in its store, the list drawn. */
async function openPage(browser: Browser, count: number): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 420, height: 720 } });
  const page = await context.newPage();
  const stored = JSON.stringify({ tasks: storedTasks(Date.now(), count) });
  await page.addInitScript((text) => {
    localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));
    if (localStorage.getItem('quorvel:web-tasks.json') === null) localStorage.setItem('quorvel:web-tasks.json', text);
  }, stored);
  await serveBuild(page);
  const opened = Date.now();
  await page.goto(`${ORIGIN}/`);
  await waitForBoard(page);
  await page.waitForFunction((n) => window.__QUORVEL_TEST_HOOKS__?.getSnapshot().length === n, count, { timeout: 120_000, polling: 200 });
  if (count > 0) await page.locator('[data-section="completed"]').waitFor();
  const counts = await page.locator('.task-section__count').allTextContents();
  console.log(`${count.toLocaleString('en')} tasks, window 420×720, list shown after ${Date.now() - opened} ms; sections: ${counts.join(', ') || 'none'}`);
  await page.waitForTimeout(1000);
  return { context, page };
}

async function main(): Promise<void> {
  const browser = await launchChromium();
  try {
    // The same keystrokes with an empty store first: the floor set by the frame clock and the composer itself.
    if (!ONLY_SCROLL) {
      const empty = await openPage(browser, 0);
      const floor = await typeInComposer(empty.page, null, 'empty store');
      await empty.context.close();
      const { context, page } = await openPage(browser, COUNT);
      const full = await typeInComposer(page, PROFILE ? await context.newCDPSession(page) : null, `${COUNT.toLocaleString('en')} tasks`);
      const p95 = (samples: KeySample[], key: keyof KeySample) => percentile(samples.map((sample) => sample[key]).sort((a, b) => a - b), 95);
      for (const key of ['latency', 'work'] as const) {
        console.log(
          `  goal p95 < 16 ms, ${key === 'latency' ? 'to the painted frame' : "the page's work"}: p95 / goal = ${(p95(full, key) / 16).toFixed(2)}` +
            ` (empty store ${(p95(floor, key) / 16).toFixed(2)}); p95 / empty store's = ${(p95(full, key) / p95(floor, key)).toFixed(2)}`
        );
      }
      await context.close();
    }
    if (ONLY_KEYS) return;
    const { context, page } = await openPage(browser, COUNT);
    await scrollWholeList(page, PROFILE ? await context.newCDPSession(page) : null);
    await context.close();
  } finally {
    await browser.close();
  }
}

await main();

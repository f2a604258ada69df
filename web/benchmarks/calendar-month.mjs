// Month render time of the Calendar tab with 10,000 tasks in the built page, in Debian's Chromium:
// from a press of "Next month" to the first frame painted after it (the grid rebuilt with its
// markers). Prints the median and 95th percentile over 40 months; the goal is under 50 ms.
// Run: npm run bench:calendar (builds the page first); BENCH_TASKS sets another task count.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const BUILD = new URL('../build/', import.meta.url).pathname;
const ORIGIN = 'http://quorvel.test';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' };
const COUNT = Number(process.env.BENCH_TASKS ?? 10_000);
const MONTHS = 40;

if (!existsSync(join(BUILD, 'index.html'))) throw new Error('no page build; run npm run build first');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 760 } });
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(decodeURIComponent(new URL(route.request().url()).pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(BUILD, path);
    if (!file.startsWith(BUILD) || !existsSync(file) || statSync(file).isDirectory()) file = join(BUILD, 'index.html');
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
  await page.addInitScript(() => localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000)));
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => window.__QUORVEL_TEST_HOOKS__ !== undefined);

  // One task through the store shows where the browser cache keeps its list; fill it and reload.
  await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__.addTask('seed'));
  await page.evaluate((count) => {
    const key = Object.keys(localStorage).find((name) => localStorage.getItem(name)?.includes('"seed"'));
    const held = JSON.parse(localStorage.getItem(key));
    const template = held.tasks[0];
    const inks = ['ember', 'lagoon', 'violet', 'forest', null];
    const start = new Date(2026, 0, 1).getTime();
    held.tasks = Array.from({ length: count }, (_, index) => ({
      ...template,
      id: `bench-${index}`,
      title: `Task ${index}`,
      dueDate: new Date(start + ((index * 7_919_000) % (3 * 365 * 86_400_000))).toISOString(),
      isCompleted: index % 4 === 0,
      ink: inks[index % inks.length]
    }));
    localStorage.setItem(key, JSON.stringify(held));
  }, COUNT);
  await page.reload();
  await page.waitForFunction((count) => window.__QUORVEL_TEST_HOOKS__?.getSnapshot().length === count, COUNT, {
    timeout: 300_000,
    polling: 1000
  });
  await page.locator('[data-nav-tab="calendar"]').click();
  await page.getByRole('group', { name: 'Month view' }).first().waitFor();
  await page.emulateMedia({ reducedMotion: 'reduce' }); // time the render, not the slide

  const times = await page.evaluate(async (months) => {
    const next = document.querySelector('[aria-label="Next month"]');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const result = [];
    for (let i = 0; i < months; i += 1) {
      await frame();
      const start = performance.now();
      next.click();
      await frame();
      result.push(performance.now() - start);
    }
    return result;
  }, MONTHS);
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(
    `calendar month render, ${COUNT} tasks, ${MONTHS} months: median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms,` +
      ` max ${times.at(-1).toFixed(1)} ms; goal < 50 ms, p95 / goal = ${(at(0.95) / 50).toFixed(2)}`
  );
} finally {
  await browser.close();
}

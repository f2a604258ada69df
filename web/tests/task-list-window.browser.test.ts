// The task list with 2,000 tasks draws only the cards near the visible part, and still does what a
// list drawn in full does: sections with their full counts, reordering undated tasks by dragging,
// keyboard focus moving from card to card, completing and reopening from the Completed section,
// and finding a card that is far off screen. Cards that scroll into view do not fade in again.
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import type { UiTask } from '../src/lib/models/task';
import { card, openBoardPage, sectionTitles, snapshot } from './board-page';
import { chromiumSession } from './browser-session';

vi.setConfig({ testTimeout: 90_000, hookTimeout: 60_000 });

const UPCOMING = 600;
const UNDATED = 700;
const COMPLETED = 700;
const pad = (index: number) => String(index).padStart(4, '0');

/** Due from two days after the pages' fixed clock (10 March 2026) on, ten a day; then undated and completed tasks. */
function storedTasks(): UiTask[] {
  const created = new Date(2026, 1, 1, 9).toISOString();
  const base = { isCompleted: false, completedAt: null, createdAt: created, recurrence: 'none', ink: null };
  const tasks: UiTask[] = [];
  for (let i = 0; i < UPCOMING; i++) {
    tasks.push({ ...base, id: `u-${pad(i)}`, title: `upcoming ${pad(i)}`, dueDate: new Date(2026, 2, 12 + Math.floor(i / 10), 9).toISOString(), sortOrder: 0 });
  }
  for (let i = 0; i < UNDATED; i++) {
    tasks.push({ ...base, id: `n-${pad(i)}`, title: `undated ${pad(i)}`, dueDate: null, sortOrder: i });
  }
  for (let i = 0; i < COMPLETED; i++) {
    const done = new Date(2026, 2, 9, 12, 0, i).toISOString();
    tasks.push({ ...base, id: `c-${pad(i)}`, title: `done ${pad(i)}`, dueDate: null, sortOrder: 0, isCompleted: true, completedAt: done });
  }
  return tasks;
}

const chromium = chromiumSession();
let page: Page;

const eventually = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 15_000 });

async function open(initScript?: string): Promise<void> {
  page = await openBoardPage(chromium, { storedTasks: storedTasks(), viewport: { width: 420, height: 720 }, initScript });
  await page.locator('[data-section="completed"]').waitFor();
}

const drawnCards = () => page.locator('[data-task-id]').count();
const countOf = (key: string) => page.locator(`[data-section="${key}"] .task-section__count`).textContent();

const nextFrames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** Scrolls the list so that the given fraction of a section's height sits at the top of the view. */
async function scrollIntoSection(key: string, fraction: number): Promise<void> {
  await page.evaluate(
    ([section, part]) => {
      const scroller = document.querySelector<HTMLElement>('.board__view')!;
      const box = document.querySelector(`[data-section="${section}"]`)!.getBoundingClientRect();
      scroller.scrollTop += box.top - scroller.getBoundingClientRect().top + box.height * Number(part);
    },
    [key, String(fraction)]
  );
  await nextFrames();
}

/**
 * The titles drawn in a section once the list has stopped redrawing (heights measured). Two frames
 * pass between reads: on a busy machine a pause alone can pass without a frame, and the list would
 * look settled while its next frame still moves the window.
 */
async function settledTitles(key: string): Promise<string[]> {
  let last = await sectionTitles(page, key);
  for (;;) {
    await page.waitForTimeout(150);
    await nextFrames();
    const next = await sectionTitles(page, key);
    if (next.join() === last.join()) return next;
    last = next;
  }
}

/** The undated open tasks in the store's order. */
async function undatedOrder(): Promise<string[]> {
  return (await snapshot(page)).filter((task) => !task.isCompleted && task.dueDate === null).map((task) => task.title);
}

/** Whether the element is what a user sees at its own centre, and lies inside the window. */
function onScreen(selector: string): Promise<boolean> {
  return page.evaluate((css) => {
    const element = document.querySelector(css);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return box.top >= 0 && box.bottom <= window.innerHeight && hit !== null && element.contains(hit);
  }, selector);
}

describe('a list of 2,000 tasks', () => {
  it('draws a small part of the cards, keeps every section with its full count, and scrolls to the end', async () => {
    await open();
    expect([await countOf('upcoming'), await countOf('no-date'), await countOf('completed')]).toEqual([
      '600 tasks',
      '700 tasks',
      '700 tasks'
    ]);
    await eventually(drawnCards).toBeLessThan(80);
    expect(await page.locator('.board__view').evaluate((view) => view.scrollHeight)).toBeGreaterThan(2000 * 40);

    await page.locator('.board__view').evaluate((view) => (view.scrollTop = view.scrollHeight));
    await eventually(() => onScreen('.task-list__history')).toBe(true);
    await eventually(() => sectionTitles(page, 'completed').then((titles) => titles.at(-1))).toBe('done 0000');
    expect(await drawnCards()).toBeLessThan(80);
  });

  it('fades in only a task just created, not the cards that scroll into view', async () => {
    await open();
    // A fade that ends before the next frame could not be seen: on a busy machine a frame can take
    // longer than the whole fade. Slowed a hundredfold, it is still running one frame later.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Animation.enable');
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 0.01 });
    // Every card drawn from now on, with whether it was animating one frame after it was added.
    await page.evaluate(() => {
      const drawn: Array<[string, boolean]> = [];
      (window as unknown as { __drawn: typeof drawn }).__drawn = drawn;
      new MutationObserver((records) => {
        for (const node of records.flatMap((record) => [...record.addedNodes])) {
          if (!(node instanceof HTMLElement) || !node.classList.contains('task-list__item')) continue;
          const title = node.querySelector('[id^="task-title-"]')?.textContent ?? '';
          requestAnimationFrame(() => drawn.push([title, node.getAnimations().length > 0]));
        }
      }).observe(document.querySelector('.task-list')!, { childList: true, subtree: true });
    });
    const drawn = () => page.evaluate(() => (window as unknown as { __drawn: Array<[string, boolean]> }).__drawn);

    await scrollIntoSection('no-date', 0.5);
    await settledTitles('no-date');
    const id = await page.evaluate(async () => (await window.__QUORVEL_TEST_HOOKS__!.addTask('brand new', {}))!.id);
    expect(await page.evaluate((taskId) => window.__QUORVEL_TEST_HOOKS__!.revealTask(taskId), id)).toBe(true);
    await eventually(async () => (await drawn()).some(([title]) => title === 'brand new')).toBe(true);

    const cards = await drawn();
    expect(cards.length).toBeGreaterThan(20);
    expect(cards.filter(([, animated]) => animated).map(([title]) => title)).toEqual(['brand new']);
  });

  it('reorders undated cards in the middle of the section by dragging', async () => {
    await open();
    await scrollIntoSection('no-date', 0.5);
    const shown = await settledTitles('no-date');
    const titles = await undatedOrder();
    const target = shown[Math.floor(shown.length / 2)];
    const dragged = titles[titles.indexOf(target) + 3];
    expect(shown).toContain(dragged);
    await card(page, dragged).locator('.task-card__main').dragTo(card(page, target));

    const expected = titles.filter((title) => title !== dragged);
    expected.splice(expected.indexOf(target), 0, dragged);
    await eventually(undatedOrder).toEqual(expected);
    expect(await page.locator('.task-list__item--dragging').count()).toBe(0);
  });

  it('moves the keyboard focus card by card past the first screen, keeping the focused card on screen', async () => {
    await open();
    await page.locator('[id="task-title-u-0000"]').focus();
    const focusedTitleId = () => page.evaluate(() => document.activeElement?.id ?? '');
    // One press a frame at most, as a held Tab key repeats (a press sent while the list is
    // still drawing the cards the previous one scrolled to could land before they exist).
    for (let step = 0; step < 160; step++) {
      await page.keyboard.press('Tab');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    }
    const id = await focusedTitleId();
    // Five stops per card (checkbox, title, edit, date, ink), so about thirty cards down.
    expect(id).toMatch(/^task-title-u-00[3-4]\d$/);
    expect(await onScreen(`[id="${id}"]`)).toBe(true);
    // A little scrolling away keeps the focused card drawn and focused.
    await page.locator('.board__view').evaluate((view) => (view.scrollTop += 900));
    await nextFrames();
    expect(await focusedTitleId()).toBe(id);
  });

  it('reopens a card from the far Completed section and completes an undated one into it', async () => {
    await open();
    await scrollIntoSection('completed', 0.6);
    const [done] = await settledTitles('completed');
    await card(page, done).getByRole('checkbox', { name: 'Mark task as incomplete' }).click();
    await eventually(() => countOf('completed')).toBe('699 tasks');
    expect(await countOf('no-date')).toBe('701 tasks');
    expect((await snapshot(page)).find((task) => task.title === done)?.isCompleted).toBe(false);

    await scrollIntoSection('no-date', 0.2);
    const [open_] = await settledTitles('no-date');
    await card(page, open_).getByRole('checkbox', { name: 'Mark task as complete' }).click();
    await eventually(() => countOf('completed')).toBe('700 tasks');
    expect((await snapshot(page)).find((task) => task.title === open_)?.isCompleted).toBe(true);
  });

  it('draws the cards under the view after sudden jumps into the Completed section on a slow machine', async () => {
    await open();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 8 });
    /**
     * The card a user sees at the centre of the view (or just below, should the centre fall between
     * two cards), and whether drawn cards cover the middle of the view.
     */
    const atCentre = () =>
      page.evaluate(() => {
        const box = document.querySelector('.board__view')!.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        const hit = [y, y + 16].map((at) => document.elementFromPoint(x, at)?.closest<HTMLElement>('[data-task-id]')).find(Boolean);
        const cards = [...document.querySelectorAll('[data-task-id]')].map((card) => card.getBoundingClientRect());
        const covered = cards.some((card) => card.top <= y - 150) && cards.some((card) => card.bottom >= y + 150);
        return `${hit?.dataset.taskId?.slice(0, 2) ?? 'none'} ${covered ? 'covered' : 'gaps'}`;
      });
    const drawnInCompleted = () => page.locator('[data-section="completed"] [data-task-id]').count();
    for (const fraction of [0.3, 0.7, 0.5, 0.9, 0.2, 0.6]) {
      await page.locator('.board__view').evaluate((view) => (view.scrollTop = 0));
      await eventually(atCentre).toBe('u- covered');
      await scrollIntoSection('completed', fraction);
      await eventually(atCentre).toBe('c- covered');
      expect(await drawnInCompleted()).toBeGreaterThan(0);
    }
  });

  it('finds a card far off screen: scrolls it to the centre and focuses it', async () => {
    await open();
    const selector = '[data-task-id="c-0350"]';
    expect(await page.locator(selector).count()).toBe(0);
    expect(await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.revealTask('c-0350'))).toBe(true);
    await eventually(() => onScreen(selector)).toBe(true);
    expect(await page.evaluate((css) => document.activeElement === document.querySelector(css), selector)).toBe(true);
    // A task the list does not show is not found.
    expect(await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.revealTask('no-such-task'))).toBe(false);
  });

  it('follows the box that scrolls it even when the page\'s styles applied only after the list appeared', async () => {
    // As on a slow start: when the list is attached, nothing around it scrolls yet.
    await open(`{
      const late = new CSSStyleSheet();
      late.replaceSync('.board__view { overflow: visible !important; }');
      document.adoptedStyleSheets = [late];
      window.__lateStyles = late;
    }`);
    expect(await page.locator('.board__view').evaluate((view) => getComputedStyle(view).overflowY)).toBe('visible');
    await page.evaluate(() => (window as unknown as { __lateStyles: CSSStyleSheet }).__lateStyles.replaceSync(''));
    await scrollIntoSection('no-date', 0.5);
    await eventually(() => page.locator('[data-section="no-date"] [data-task-id]').count()).toBeGreaterThan(0);
    expect(await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.revealTask('c-0350'))).toBe(true);
    await eventually(() => onScreen('[data-task-id="c-0350"]')).toBe(true);
  });
});

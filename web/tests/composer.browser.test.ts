// The composer in the built page, in a plain browser (tasks kept in the browser cache in local
// storage), with a fixed clock and time zone.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumSession } from './browser-session';
import { resizeWindow, waitForBoard } from './chromium';
import { ORIGIN, serveBuild } from './serve-build';

const ZONE = 'Europe/Berlin';
// Wednesday 14 January 2026, 10:00 in Berlin.
const NOW = new Date('2026-01-14T09:00:00.000Z');
const TOMORROW_9 = '2026-01-15T08:00:00.000Z';

interface Snapshot {
  title: string;
  dueDate: string | null;
  recurrence: string;
  ink: string | null;
}

const chromium = chromiumSession();
let page: Page;

beforeEach(async () => {
  page = await chromium.newPage({ timezoneId: ZONE, locale: 'en-GB' });
  await page.clock.install({ time: NOW });
  // Without an account backend the board opens with the offline notice over the page; snooze it.
  await page.addInitScript(() =>
    localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000))
  );
  await serveBuild(page);
  await page.goto(`${ORIGIN}/`);
  await waitForBoard(page);
});

const field = () => page.getByRole('combobox', { name: 'Add a new task' });

function snapshot(): Promise<Snapshot[]> {
  return page.evaluate(() =>
    window.__QUORVEL_TEST_HOOKS__!.getSnapshot().map(({ title, dueDate, recurrence, ink }) => ({ title, dueDate, recurrence, ink }))
  );
}

function cachedTitles(): Promise<string[]> {
  return page.evaluate(() =>
    (JSON.parse(localStorage.getItem('quorvel:web-tasks.json') ?? '{}').tasks ?? []).map((task: { title: string }) => task.title)
  );
}

/**
 * Where each row of the open # menu is on screen, and whether the user can reach it there: its
 * box lies inside the window, and the element at points inside the box is the row (or a part of it).
 */
function menuRowsOnScreen() {
  return page.evaluate(() =>
    [...document.querySelectorAll('[role="listbox"][aria-label="Assign an inklet"] [role="option"]')].map((row) => {
      const box = row.getBoundingClientRect();
      const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
      const points = [
        [box.left + box.width / 2, box.top + box.height / 2],
        [box.left + 3, box.top + 3],
        [box.right - 3, box.bottom - 3]
      ];
      const hit = points.every(([x, y]) => {
        const found = document.elementFromPoint(x, y);
        return found !== null && (found === row || row.contains(found));
      });
      return { text: row.textContent!.replace(/\s+/g, ' ').trim(), x: box.left + box.width / 2, y: box.top + box.height / 2, inside, hit };
    })
  );
}

describe('the # menu on screen', () => {
  it.each([
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ])('shows every row inside a $width×$height window, where a click at that spot takes it', async (viewport) => {
    await resizeWindow(page, viewport);
    await field().click();
    await page.keyboard.type('water plants #');
    await expect.poll(async () => (await menuRowsOnScreen()).length).toBe(4);
    await page.waitForTimeout(50); // one more frame: the menu is placed again once drawn
    const rows = await menuRowsOnScreen();
    for (const row of rows) expect(row, row.text).toMatchObject({ inside: true, hit: true });
    // Nothing the user cannot scroll was scrolled to bring the menu into view.
    expect(await page.evaluate(() => [document.scrollingElement!.scrollTop, document.querySelector('.board')!.scrollTop])).toEqual([0, 0]);

    const last = rows[rows.length - 1];
    await page.mouse.click(last.x, last.y);
    expect(await field().inputValue()).toBe('water plants ');
    await page.keyboard.press('Enter');
    await expect.poll(() => snapshot()).toEqual([{ title: 'water plants', dueDate: null, recurrence: 'none', ink: 'forest' }]);
  });
});

describe('the composer in a plain browser', () => {
  it('takes an ink from the # menu and creates the task with its date on Enter', async () => {
    await field().click();
    await page.keyboard.type('water plants tomorrow #g');
    const menu = page.getByRole('listbox', { name: 'Assign an inklet' });
    const rows = async () => (await menu.getByRole('option').allTextContents()).map((row) => row.replace(/\s+/g, ' ').trim());
    await expect.poll(rows).toEqual(['Forest #forest']);
    // The menu opens at the caret, near the end of the typed words, above the field.
    const [menuBox, fieldBox] = [await menu.boundingBox(), await field().boundingBox()];
    expect(menuBox!.x - fieldBox!.x).toBeGreaterThan(120);
    expect(Math.abs(menuBox!.y + menuBox!.height - (fieldBox!.y - 16))).toBeLessThanOrEqual(1);
    const [forest] = await menuRowsOnScreen();
    expect(forest).toMatchObject({ inside: true, hit: true });
    await page.mouse.click(forest.x, forest.y);
    expect(await field().inputValue()).toBe('water plants tomorrow ');
    expect(await menu.count()).toBe(0);

    await page.keyboard.type('every day');
    await page.keyboard.press('Enter');
    await expect.poll(snapshot).toEqual([
      { title: 'water plants every day', dueDate: TOMORROW_9, recurrence: 'daily', ink: 'forest' }
    ]);
    expect(await field().inputValue()).toBe('');
    expect(await page.locator('span[id^="task-title-"]').allTextContents()).toEqual(['water plants every day']);
    expect(await cachedTitles()).toEqual(['water plants every day']);
  });

  it('chooses a highlighted row with the arrow keys and Tab', async () => {
    await field().click();
    await page.keyboard.type('#');
    const options = page.getByRole('listbox', { name: 'Assign an inklet' }).getByRole('option');
    await expect.poll(() => options.count()).toBe(4);
    await page.keyboard.press('ArrowUp'); // wraps to the last row
    await expect.poll(() => options.nth(3).getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('Tab');
    await page.keyboard.type('call mom');
    await page.getByRole('button', { name: 'Add task' }).click();
    await expect.poll(snapshot).toEqual([{ title: 'call mom', dueDate: null, recurrence: 'none', ink: 'forest' }]);
  });

  it('creates one task for two Enters in a row, and none for an Enter that ends a composition', async () => {
    await field().fill('pay rent monthly next month');
    await field().evaluate((input) => {
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    });
    await expect.poll(snapshot).toHaveLength(1);
    expect((await snapshot())[0]).toEqual({
      title: 'pay rent monthly',
      dueDate: '2026-02-01T08:00:00.000Z',
      recurrence: 'monthly',
      ink: null
    });

    await field().fill('にほんご');
    await field().evaluate((input) => {
      input.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, keyCode: 229, bubbles: true, cancelable: true }));
      input.dispatchEvent(new CompositionEvent('compositionend', { data: 'にほんご' }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    });
    await page.waitForTimeout(200);
    expect(await snapshot()).toHaveLength(1);
    await page.keyboard.press('Enter');
    await expect.poll(snapshot).toHaveLength(2);
  });

  it('draws typed markup as text in the highlight layer', async () => {
    await field().fill('<img src=x onerror=alert(1)> #red friday');
    const layer = page.locator('.composer .layer');
    expect(await layer.textContent()).toBe('<img src=x onerror=alert(1)> #red friday');
    expect(await layer.locator('img').count()).toBe(0);
    expect(await layer.locator('mark').allTextContents()).toEqual(['#red', 'friday']);
  });

  it('keeps all of ten tasks created at once', async () => {
    await page.evaluate(() =>
      Promise.all(Array.from({ length: 10 }, (_, i) => window.__QUORVEL_TEST_HOOKS__!.addTask(`task ${i}`)))
    );
    expect((await cachedTitles()).sort()).toEqual(Array.from({ length: 10 }, (_, i) => `task ${i}`).sort());
    await page.reload();
    // The reloaded page sets up its hooks only once its scripts have run, later on a loaded machine.
    await waitForBoard(page);
    await expect.poll(async () => (await snapshot()).length).toBe(10);
  });

  it('keeps the typed text and the chosen ink across a tab switch', async () => {
    await field().click();
    await page.keyboard.type('call mom #g');
    await page.keyboard.press('Enter'); // takes Forest from the menu
    await page.keyboard.type('tonight');
    for (const tab of ['Scribble', 'Calendar', 'Tasks']) await page.getByRole('button', { name: tab, exact: true }).click();
    await expect.poll(() => field().inputValue()).toBe('call mom tonight');
    await field().press('Enter');
    await expect.poll(snapshot).toMatchObject([{ title: 'call mom', ink: 'forest' }]);
    await page.getByRole('button', { name: 'Scribble', exact: true }).click();
    await page.getByRole('button', { name: 'Tasks', exact: true }).click();
    expect(await field().inputValue()).toBe('');
  });

  it.each(['light', 'dark', 'midnight', 'glass'])('draws the placeholder in the %s theme\'s placeholder colour', async (theme) => {
    const colours = await page.evaluate((theme) => {
      document.documentElement.setAttribute('data-theme', theme);
      const probe = document.body.appendChild(document.createElement('span'));
      probe.style.color = 'var(--composer-placeholder-color)';
      const wanted = getComputedStyle(probe).color;
      probe.remove();
      return { wanted, drawn: getComputedStyle(document.querySelector('.composer .placeholder')!).color };
    }, theme);
    expect(colours.drawn).toBe(colours.wanted);
  });
});

// The settings sheet in a plain browser: it opens from the title bar, lies inside small windows
// where a user can reach every control by scrolling the sheet, draws the chosen theme and accent
// on the root and keeps them across a reload, and says what only the desktop app can do.
import { describe, expect, it, vi } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { openBoardPage, seed, waitForBoard } from './board-page';
import { chromiumSession } from './browser-session';

vi.setConfig({ testTimeout: 90_000, hookTimeout: 60_000 });

const chromium = chromiumSession();
let page: Page;

const eventually = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 10_000 });

async function openSheet(viewport = { width: 420, height: 720 }): Promise<Locator> {
  page = await openBoardPage(chromium, { viewport });
  await page.getByRole('button', { name: 'Open settings' }).click();
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  await sheet.waitFor();
  // Let the slide-in finish before measuring.
  await page.waitForTimeout(600);
  return sheet;
}

interface HitReport {
  inside: boolean; // the box lies inside the window
  hits: boolean[]; // elementFromPoint at the box's centre and near the middle of each edge lands on it
}

/** Where the element is now, as a user sees it: inside the window, and on top at its points. */
function hitTest(target: Locator): Promise<HitReport> {
  return target.evaluate((element: Element) => {
    const box = element.getBoundingClientRect();
    const inside = box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight;
    // Edge midpoints rather than corners: hit-testing follows rounded corners.
    const inset = (size: number) => Math.min(4, size / 4);
    const midX = box.left + box.width / 2;
    const midY = box.top + box.height / 2;
    const points: [number, number][] = [
      [midX, midY],
      [midX, box.top + inset(box.height)],
      [midX, box.bottom - inset(box.height)],
      [box.left + inset(box.width), midY],
      [box.right - inset(box.width), midY]
    ];
    const hits = points.map(([x, y]) => {
      const found = document.elementFromPoint(x, y);
      return found !== null && (found === element || element.contains(found));
    });
    return { inside, hits };
  });
}

/**
 * Scrolls the sheet with the mouse wheel, as a user would, until `target` is wholly in view; fails
 * when the wheel stops moving the sheet first.
 */
async function wheelTo(sheet: Locator, target: Locator): Promise<void> {
  const content = sheet.locator('.settings-sheet__content');
  const box = (await content.evaluate((element) => {
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 40) };
  })) as { x: number; y: number };
  await page.mouse.move(box.x, box.y);
  let stuck = 0; // wheels in a row that moved nothing
  for (let step = 0; step < 80 && stuck < 3; step += 1) {
    const report = await hitTest(target);
    if (report.inside && report.hits.every(Boolean)) return;
    const before = await content.evaluate((element) => element.scrollTop);
    const direction = await target.evaluate(
      (element, top) => (element.getBoundingClientRect().top < top ? -1 : 1),
      await content.evaluate((element) => element.getBoundingClientRect().top)
    );
    await page.mouse.wheel(0, 120 * direction);
    // A busy machine may take a while to scroll; only wheels that move nothing within a second,
    // three times in a row, mean the end of the sheet.
    let moved = false;
    for (let wait = 0; wait < 20 && !moved; wait += 1) {
      await page.waitForTimeout(50);
      moved = (await content.evaluate((element) => element.scrollTop)) !== before;
    }
    stuck = moved ? 0 : stuck + 1;
  }
  expect(await hitTest(target)).toEqual({ inside: true, hits: [true, true, true, true, true] });
}

describe('the sheet in small windows', () => {
  it.each([
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ])('at $width × $height it lies inside the window and every control is reachable', async (viewport) => {
    const sheet = await openSheet(viewport);
    expect(await hitTest(sheet.getByRole('button', { name: 'Close settings panel' }))).toEqual({
      inside: true,
      hits: [true, true, true, true, true]
    });
    const sheetBox = await sheet.evaluate((element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    expect(sheetBox).toEqual({ left: 0, top: 0, right: viewport.width, bottom: viewport.height });

    const controls = sheet.locator('button, input, [role="switch"]');
    const count = await controls.count();
    expect(count).toBeGreaterThan(40);
    for (let index = 0; index < count; index += 1) {
      const control = controls.nth(index);
      const label = (await control.getAttribute('aria-label')) ?? (await control.textContent())?.trim();
      await wheelTo(sheet, control).catch((error: Error) => {
        throw new Error(`"${label}" cannot be reached: ${error.message}`);
      });
    }
    // Scrolling back up brings the header's close button back; it never scrolled away.
    expect((await hitTest(sheet.getByRole('button', { name: 'Close settings panel' }))).hits.every(Boolean)).toBe(true);
  });
});

describe('appearance', () => {
  it('draws the chosen theme and accent on the root and keeps them across a reload', async () => {
    const sheet = await openSheet({ width: 400, height: 600 });
    const root = page.locator('html');
    const midnight = sheet.getByRole('button', { name: 'Midnight', exact: true });
    await wheelTo(sheet, midnight);
    await midnight.click();
    const rose = sheet.getByRole('button', { name: 'rose accent' });
    await wheelTo(sheet, rose);
    await rose.click();
    await eventually(() => root.getAttribute('data-theme')).toBe('midnight');
    expect(await root.getAttribute('data-accent-resolved')).toBe('rose');
    expect(await root.evaluate((element) => element.style.getPropertyValue('--accent-color'))).toBe('#FB7185');

    const system = sheet.getByRole('button', { name: 'Match system accent' });
    await wheelTo(sheet, system);
    await system.click();
    await eventually(() => root.getAttribute('data-accent-resolved')).toBe('ink');

    await page.reload();
    await waitForBoard(page);
    await eventually(() => root.getAttribute('data-theme')).toBe('midnight');
    expect(await root.getAttribute('data-accent')).toBe('system');
    expect(await root.evaluate((element) => element.style.getPropertyValue('--accent-color'))).toBe('#0D6EFD');
  });

  it('compact mode sets the density on the root', async () => {
    const sheet = await openSheet();
    const compact = sheet.getByRole('switch', { name: 'Compact mode' });
    await wheelTo(sheet, compact);
    await compact.click();
    await eventually(() => page.locator('html').getAttribute('data-density')).toBe('compact');
    expect(await compact.getAttribute('aria-checked')).toBe('true');
  });
});

describe('the developer tools', () => {
  it('runs the Compact demo, which turns compact mode on and back off', async () => {
    const sheet = await openSheet();
    await page.clock.resume(); // the script paces itself with the page's timers
    await page.evaluate(() => {
      const seen: (string | null)[] = [];
      (window as unknown as { __densities: typeof seen }).__densities = seen;
      new MutationObserver(() => seen.push(document.documentElement.getAttribute('data-density'))).observe(document.documentElement, {
        attributeFilter: ['data-density']
      });
    });
    const demo = sheet.getByRole('group', { name: 'Demos' }).getByRole('button', { name: 'Compact', exact: true });
    await wheelTo(sheet, demo);
    await demo.click();
    const densities = () => page.evaluate(() => (window as unknown as { __densities: (string | null)[] }).__densities);
    await expect.poll(densities, { timeout: 20_000 }).toEqual(['compact', 'comfortable']);
    expect(await page.locator('.toast__message').allTextContents()).not.toContain('Compact mode script failed');
  });
});

describe('what only the desktop app does', () => {
  const toasts = () => page.locator('.toast__message').allTextContents();

  it.each([
    ['Check for updates', 'Updates are only available in the desktop app.'],
    ['Open data folder', 'Data folder is available in the desktop app.'],
    ['Export all data (JSON)', 'Failed to export data.'],
    ['Copy path', null]
  ])('"%s" tells the user', async (name, toast) => {
    const sheet = await openSheet();
    const button = sheet.getByRole('button', { name, exact: true });
    await wheelTo(sheet, button);
    if (toast === null) {
      expect(await button.isDisabled()).toBe(true);
      return;
    }
    await button.click();
    await eventually(toasts).toContain(toast);
  });
});

describe('clearing all tasks', () => {
  it('asks first when there are tasks, and clears on yes', async () => {
    const sheet = await openSheet();
    await seed(page, [{ title: 'Pay rent' }, { title: 'Call mum' }]);
    const clear = sheet.getByRole('button', { name: 'Clear All Tasks' });
    await wheelTo(sheet, clear);
    await clear.click();
    const yes = sheet.getByRole('button', { name: 'Yes, clear everything' });
    await wheelTo(sheet, yes);
    await yes.click();
    await eventually(() => page.locator('.toast__message').allTextContents()).toContain(
      'Local tasks cleared. Remote sync will retry when your account is available.'
    );
    expect(await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().length)).toBe(0);
  });
});

describe('closing', () => {
  it.each(['Escape', 'overlay', 'close button'])('closes on the %s, without page errors', async (how) => {
    // Wide enough that the overlay shows left of the sheet.
    const sheet = await openSheet({ width: 900, height: 700 });
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    if (how === 'Escape') await page.keyboard.press('Escape');
    else if (how === 'overlay') await page.mouse.click(100, 350);
    else await sheet.getByRole('button', { name: 'Close settings panel' }).click();
    await sheet.waitFor({ state: 'detached' });
    expect(errors).toEqual([]);
  });
});

// The quick-capture card and the scribble peek in the built main page, with a stand-in for the
// desktop shell that can press the shortcut: both must lie fully inside the window at 400×600 and
// 400×400, where the element at each point of their box is theirs.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { waitForBoard, ZONE } from './board-page';
import { chromiumSession } from './browser-session';
import { ORIGIN, serveBuild } from './serve-build';

const chromium = chromiumSession();
let page: Page;

/** `platform`: what the web view reports as its platform, when not the machine's own. */
async function openInShell(viewport: { width: number; height: number }, platform?: string): Promise<void> {
  page = await chromium.newPage({ timezoneId: ZONE, locale: 'en-US', viewport });
  if (platform) await page.addInitScript((name) => Object.defineProperty(Navigator.prototype, 'platform', { get: () => name }), platform);
  await page.addInitScript(() => {
    localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));
    const listeners = new Map<string, ((event: { event: string; payload: unknown }) => void)[]>();
    const stored = new Map<string, unknown>();
    const created: string[] = [];
    const scope = window as unknown as { __emit: (event: string) => void; __created: string[] };
    scope.__created = created;
    scope.__emit = (event) => listeners.get(event)?.forEach((handler) => handler({ event, payload: null }));
    const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
      get_tasks: () => [],
      create_task_command: (args) => {
        created.push(String(args.title));
        return {
          id: `00000000-0000-4000-8000-00000000000${created.length}`,
          title: args.title,
          due_date: null,
          is_completed: false,
          created_at: new Date().toISOString(),
          sort_order: created.length,
          recurrence: 'none',
          ink: null
        };
      },
      'plugin:store|get': (args) => stored.get(String(args.key)) ?? null,
      'plugin:store|set': (args) => void stored.set(String(args.key), args.value)
    };
    window.__QUORVEL_SHELL__ = {
      invoke: async (cmd: string, args: Record<string, unknown> = {}) => (commands[cmd] ? commands[cmd](args) : null),
      listen: async (event: string, handler: (event: { event: string; payload: unknown }) => void) => {
        listeners.set(event, [...(listeners.get(event) ?? []), handler]);
        return () => listeners.set(event, (listeners.get(event) ?? []).filter((entry) => entry !== handler));
      },
      currentWindow: { label: 'main' }
    };
  });
  await serveBuild(page);
  await page.goto(`${ORIGIN}/`);
  await waitForBoard(page);
}

const press = () => page.evaluate(() => (window as unknown as { __emit: (event: string) => void }).__emit('quick-capture-triggered'));
const input = () => page.locator('.quick-capture-input');

/** The element's box, whether it lies in the window, and whether each probe point hits it. */
function onScreen(selector: string) {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector)!;
    const box = element.getBoundingClientRect();
    const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight && box.width > 0;
    // Near each corner, but inside the rounding (hit-testing follows the rounded border).
    const points = [
      [box.left + box.width / 2, box.top + box.height / 2],
      [box.left + 8, box.top + 8],
      [box.right - 8, box.top + 8],
      [box.left + 8, box.bottom - 8],
      [box.right - 8, box.bottom - 8]
    ];
    const misses = points.filter(([x, y]) => {
      const found = document.elementFromPoint(x, y);
      return !(found !== null && (found === element || element.contains(found)));
    });
    return { inside, misses: misses.length, box: [box.left, box.top, box.right, box.bottom].map(Math.round) };
  }, selector);
}

const SIZES = [
  { width: 400, height: 600 },
  { width: 400, height: 400 }
];

describe('the quick-capture card', () => {
  it.each(SIZES)('lies inside a $width×$height window, where every corner is its own', async (viewport) => {
    await openInShell(viewport);
    await press();
    await input().waitFor();
    await page.keyboard.type('first line');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('second line');
    await page.waitForTimeout(400); // the scale-in has ended
    expect(await onScreen('#quick-capture-card')).toMatchObject({ inside: true, misses: 0 });
    await page.screenshot({ path: `test-results/quick-capture-card-${viewport.width}x${viewport.height}.png` });
  });

  it.each([
    ['Linux x86_64', 'Ctrl+↵ scribble'],
    ['MacIntel', '⌘↵ scribble']
  ])('names the keys of %s on its badges', async (platform, badge) => {
    await openInShell({ width: 400, height: 600 }, platform);
    await press();
    await input().waitFor();
    await page.keyboard.type('milk');
    expect(await page.locator('.quick-capture-badge').allTextContents()).toEqual(['↵ task', badge, 'esc close']);
  });

  it('makes one task from Enter and keeps typed lines in its title', async () => {
    await openInShell({ width: 400, height: 600 });
    await press();
    await input().waitFor();
    await page.keyboard.type('call mom');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('tomorrow');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => (window as unknown as { __created: string[] }).__created)).toEqual(['call mom\ntomorrow']);
    await input().waitFor({ state: 'detached' });
    await expect.poll(() => page.locator('.toast__message').allTextContents()).toEqual(['Added task']);
  });

  it('pulses on a second press and keeps what was typed', async () => {
    await openInShell({ width: 400, height: 600 });
    await press();
    await input().waitFor();
    await page.keyboard.type('draft');
    await press();
    await page.locator('.quick-capture-card--pulse').waitFor();
    expect(await input().inputValue()).toBe('draft');
  });

  it('closes and discards the text on a press on the dimmed area', async () => {
    await openInShell({ width: 400, height: 600 });
    await press();
    await input().waitFor();
    await page.keyboard.type('gone');
    await page.mouse.click(10, 10);
    await input().waitFor({ state: 'detached' });
    await press();
    expect(await input().inputValue()).toBe('');
  });

  it('asks for text on Enter with nothing typed', async () => {
    await openInShell({ width: 400, height: 600 });
    await press();
    await input().waitFor();
    await page.keyboard.press('Enter');
    expect(await page.locator('.quick-capture-error').textContent()).toBe('Type something before capturing.');
  });
});

describe('the scribble peek', () => {
  it.each(SIZES)('shows the captured lines inside a $width×$height window, then hides', async (viewport) => {
    await openInShell(viewport);
    await press();
    await input().waitFor();
    for (const line of ['one **bold** idea', '', 'two <b>not markup</b>', 'three', 'four', 'five', 'six', 'seven']) {
      await page.keyboard.type(line);
      await page.keyboard.press('Shift+Enter');
    }
    await page.keyboard.press('Control+Enter');
    await expect.poll(() => page.locator('.toast__message').allTextContents()).toEqual(['Captured 7 scribbles']);
    const rows = page.locator('.scribble-peek--open .scribble-peek__row');
    await expect.poll(() => rows.count()).toBe(6);
    await page.waitForTimeout(300); // the pop-in has ended
    expect(await onScreen('.scribble-peek')).toMatchObject({ inside: true, misses: 0 });
    expect(await rows.first().locator('strong').textContent()).toBe('bold');
    expect(await rows.nth(1).textContent()).toContain('<b>not markup</b>');
    await page.screenshot({ path: `test-results/scribble-peek-${viewport.width}x${viewport.height}.png` });
    await page.waitForTimeout(2400);
    expect(await page.locator('.scribble-peek--open').count()).toBe(0);
  });

  it('opens the Scribble tab from a row and hides at once', async () => {
    await openInShell({ width: 400, height: 600 });
    await press();
    await input().waitFor();
    await page.keyboard.type('idea');
    await page.keyboard.press('Control+Enter');
    await page.locator('.scribble-peek--open .scribble-peek__row').click();
    expect(await page.locator('.scribble-peek--open').count()).toBe(0);
    expect(await page.locator('[data-nav-tab="scribble"]').getAttribute('aria-current')).toBe('page');
  });
});

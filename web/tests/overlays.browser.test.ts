// The main page's history, command palette and shortcut list in Chromium: on screen at the
// smallest window sizes (proven by hit-testing), the palette's search and keys, and a palette
// choice that brings a card from far down the list (not drawn yet) into view.
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { boardSession, card, seed, seenToasts } from './board-page';
import { expectOnScreen, hitTest } from './hit-test';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const session = boardSession();
let page: Page;

const eventually = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 10_000 });

async function open(viewport = { width: 400, height: 600 }): Promise<void> {
  page = await session.open({ viewport });
}

function setInbox(text: string): Promise<void> {
  return page.evaluate(async (value) => {
    const scribble = window.__QUORVEL_TEST_HOOKS__!.scribble!;
    await scribble.loaded();
    scribble.setPageText('inbox', value);
  }, text);
}

// Let the overlays' entrance transitions finish before measuring them.
const settle = () => page.waitForTimeout(400);

describe.each([
  { width: 400, height: 600 },
  { width: 400, height: 400 }
])('at $width×$height', (viewport) => {
  it('shows the history wholly inside the window, its close button reachable', async () => {
    await open(viewport);
    const titles = Array.from({ length: 14 }, (_, index) => `Finished chore ${index + 1}`);
    await seed(page, titles.map((title) => ({ title, completed: true })));
    await page.getByRole('button', { name: 'View older history' }).click();
    const dialog = page.getByRole('dialog', { name: 'Completed history' });
    await dialog.waitFor();
    await settle();
    await expectOnScreen(dialog);
    await expectOnScreen(dialog.getByRole('button', { name: 'Close history' }));
    expect(await dialog.getByRole('heading', { level: 3 }).allTextContents()).toEqual(['Today']);
    await page.screenshot({ path: `test-results/history-${viewport.width}x${viewport.height}.png` });
    await page.keyboard.press('Escape');
    await eventually(() => dialog.count()).toBe(0);
  });

  it('shows the palette and the shortcut list wholly inside the window', async () => {
    await open(viewport);
    await seed(page, Array.from({ length: 12 }, (_, index) => ({ title: `Errand ${index + 1}` })));
    await setInbox('call the plumber\nerrand list for Saturday\n\nreturn library books\nerrand: post office\nerrand five');
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+k');
    const palette = page.getByRole('dialog', { name: 'Search tasks and notes' });
    await palette.waitFor();
    await settle();
    await expectOnScreen(palette);
    expect(await page.getByRole('option').count()).toBe(12);
    await page.screenshot({ path: `test-results/palette-${viewport.width}x${viewport.height}.png` });
    await page.keyboard.press('Escape');
    await eventually(() => palette.count()).toBe(0);

    await page.keyboard.press('Control+/');
    const shortcuts = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await shortcuts.waitFor();
    await settle();
    await expectOnScreen(shortcuts);
    await expectOnScreen(shortcuts.getByRole('button', { name: 'Close' }));
    await page.screenshot({ path: `test-results/shortcuts-${viewport.width}x${viewport.height}.png` });
    await shortcuts.getByRole('button', { name: 'Close' }).click();
    await eventually(() => shortcuts.count()).toBe(0);
  });
});

describe('the shortcut list', () => {
  // [the platform the web view reports, its command key as the keyboard names it, the keys listed]
  it.each([
    ['Linux x86_64', 'Control', ['Cmd/Ctrl + ?', 'Cmd/Ctrl + K', 'T', 'N', 'Cmd/Ctrl + Enter', 'Ctrl + Shift + Space']],
    ['MacIntel', 'Meta', ['Cmd/Ctrl + ?', 'Cmd/Ctrl + K', 'T', 'N', 'Cmd/Ctrl + Enter', 'Option + Space']]
  ])('on %s opens with %s and names the quick-capture keys that work there', async (platform, command, keys) => {
    page = await session.open({ initScript: `Object.defineProperty(Navigator.prototype, 'platform', { get: () => ${JSON.stringify(platform)} })` });
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press(`${command}+/`);
    const shortcuts = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await shortcuts.waitFor();
    expect(await shortcuts.locator('kbd').allTextContents()).toEqual(keys);
  });
});

describe('the command palette', () => {
  it('finds tasks before Inbox lines in any case, and keeps typed keys to itself', async () => {
    await open();
    await seed(page, [{ title: 'Buy milk' }, { title: 'Call mum' }]);
    await setInbox('milk and eggs\nbread');
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+k');
    const field = page.getByRole('searchbox', { name: 'Search tasks or scribbles' });
    await eventually(() => field.evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.type('MILK');
    await eventually(() => page.getByRole('option').allTextContents()).toEqual(['Task Buy milk', 'Scribble milk and eggs']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await page.getByRole('option', { selected: true }).textContent()).toBe('Scribble milk and eggs');
    await field.fill('');
    await page.keyboard.type('zzz n');
    expect(await field.inputValue()).toBe('zzz n');
    expect(await page.getByRole('combobox', { name: 'Add a new task' }).evaluate((input) => input === document.activeElement)).toBe(false);
    expect(await page.getByRole('listbox').textContent()).toContain('No matches yet. Try another keyword.');
    await page.keyboard.press('Enter');
    expect(await page.getByRole('dialog', { name: 'Search tasks and notes' }).count()).toBe(1);
  });

  it('brings a task from far down the list to the middle of the view and focuses it', async () => {
    await open({ width: 400, height: 400 });
    const ids = await seed(page, Array.from({ length: 120 }, (_, index) => ({ title: `Item ${String(index + 1).padStart(3, '0')}` })));
    const target = card(page, 'Item 118');
    // The list draws only the cards near the view: so far down, the card is not in the page at all.
    expect(await target.count()).toBe(0);
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+k');
    await page.keyboard.type('item 118');
    await eventually(() => page.getByRole('option').allTextContents()).toEqual(['Task Item 118']);
    await page.keyboard.press('Enter');
    await eventually(async () => (await hitTest(target)).hits.every(Boolean)).toBe(true);
    expect((await hitTest(target)).inside).toBe(true);
    expect(await page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.taskId)).toBe(ids[117]);
    expect(await seenToasts(page)).toEqual([]);
  });

  it('opens the Scribble tab for an Inbox line and focuses the editor', async () => {
    await open();
    await setInbox('sketch the garden');
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+k');
    await page.getByRole('option', { name: 'Scribble sketch the garden' }).click();
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Scribble editor');
    expect(await page.getByRole('textbox', { name: 'Scribble editor' }).inputValue()).toContain('sketch the garden');
  });
});

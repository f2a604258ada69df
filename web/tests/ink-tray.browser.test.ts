// The ink tray and the page tint in Chromium: a droplet dragged with the mouse onto a card and
// onto the funnel, note text dropped on a droplet, the tint following the filter, a palette
// choice of a task the filter hides, and the tray on screen at the smallest window sizes.
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it, vi } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { boardSession, card, sectionTitles, seed, seenToasts, snapshot } from './board-page';
import { expectOnScreen } from './hit-test';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const session = boardSession();
let page: Page;

const eventually = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 10_000 });

async function open(viewport = { width: 400, height: 600 }): Promise<void> {
  page = await session.open({ viewport });
}

const dot = (label: string) => page.getByRole('toolbar', { name: 'Ink palette' }).getByRole('button', { name: `Apply ${label}` });
const funnel = () => page.getByRole('button', { name: 'Filter by ink colour' });

/** Presses on `from`, moves in steps to the middle of `to` and releases there, with the real mouse. */
async function mouseDrag(from: Locator, to: Locator): Promise<void> {
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

describe('the ink tray', () => {
  it('inks a card that a droplet is dropped on', async () => {
    await open();
    const [id] = await seed(page, [{ title: 'Renew passport' }]);
    await mouseDrag(dot('Lagoon'), card(page, 'Renew passport'));
    await eventually(async () => (await snapshot(page)).find((task) => task.id === id)?.ink).toBe('lagoon');
    expect(await page.evaluate(() => window.__QUORVEL_ACTIVE_INK_DRAG__ ?? null)).toBeNull();
  });

  it('filters by an ink dropped on the funnel, and a second drop of it clears the filter', async () => {
    await open();
    await seed(page, [{ title: 'red one', ink: 'ember' }, { title: 'blue one', ink: 'lagoon' }, { title: 'plain one' }]);
    await mouseDrag(dot('Lagoon'), funnel());
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['blue one']);
    await mouseDrag(dot('Lagoon'), funnel());
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['red one', 'blue one', 'plain one']);
    await mouseDrag(dot('Ember'), funnel());
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['red one']);
    await funnel().click();
    await eventually(() => sectionTitles(page, 'no-date')).toHaveLength(3);
  });

  it('tints the task view with the dominant ink of what the filter shows', async () => {
    await open();
    await seed(page, [{ title: 'a', ink: 'ember' }, { title: 'b', ink: 'lagoon' }, { title: 'c', ink: 'lagoon' }]);
    const tint = page.locator('.bold-ink-atmosphere-provider');
    await eventually(() => tint.getAttribute('data-ink-color')).toBe('lagoon');
    await mouseDrag(dot('Ember'), funnel());
    await eventually(() => tint.getAttribute('data-ink-color')).toBe('ember');
  });

  it('makes a task of note text dropped on a droplet, without its date phrase', async () => {
    await open();
    const promoted = page.evaluate(
      () => new Promise((resolve) => window.addEventListener('quorvel-scribble-promoted', (event) => resolve((event as CustomEvent).detail), { once: true }))
    );
    const due = '2026-03-11T08:00:00.000Z';
    const payload = { text: 'water the ferns tomorrow', lineIds: ['line-7'], smartDue: { isoDate: due, cleanedText: 'water the ferns', raw: 'tomorrow' } };
    await page.evaluate((detail) => window.dispatchEvent(new CustomEvent('quorvel-scribble-drag-start', { detail })), payload);
    await eventually(() => page.getByRole('toolbar', { name: 'Ink palette' }).getAttribute('data-scribble-state')).toBe('magnetic');
    const accepted = await dot('Forest').evaluate((element, json) => {
      const data = new DataTransfer();
      data.setData('application/quorvel-scribble', json);
      data.setData('text/plain', 'water the ferns tomorrow');
      const over = new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true });
      element.dispatchEvent(over);
      element.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      return over.defaultPrevented;
    }, JSON.stringify(payload));
    expect(accepted).toBe(true);
    await eventually(async () => (await snapshot(page)).map(({ title, ink, dueDate }) => ({ title, ink, dueDate }))).toEqual([
      { title: 'water the ferns', ink: 'forest', dueDate: due }
    ]);
    expect(await promoted).toEqual({ lineIds: ['line-7'] });
    await eventually(() => seenToasts(page)).toEqual(['Task created from scribble']);
  });

  it('does not accept plain text dragged from outside the page', async () => {
    await open();
    const accepted = await dot('Ember').evaluate((element) => {
      const data = new DataTransfer();
      data.setData('text/plain', 'from another program');
      const over = new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true });
      element.dispatchEvent(over);
      return over.defaultPrevented;
    });
    expect(accepted).toBe(false);
  });

  it('says so when the palette chooses a task the filter hides', async () => {
    await open();
    await seed(page, [{ title: 'hidden plain task' }, { title: 'inked task', ink: 'ember' }]);
    await mouseDrag(dot('Ember'), funnel());
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['inked task']);
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+k');
    await page.keyboard.type('hidden');
    await page.keyboard.press('Enter');
    await eventually(() => seenToasts(page)).toEqual(['Task not visible in current view.']);
  });

  it.each([
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ])('lies wholly inside a $width×$height window', async (viewport) => {
    await open(viewport);
    await seed(page, [{ title: 'a', ink: 'ember' }]);
    const tray = page.getByRole('toolbar', { name: 'Ink palette' });
    await expectOnScreen(tray);
    await expectOnScreen(funnel());
    await page.screenshot({ path: `test-results/tray-${viewport.width}x${viewport.height}.png` });
  });
});

// Scribble tables edited cell by cell in Debian's Chromium: a text area, its rendered tables and
// the table overlay wired to the table controller as the pad wires them. Every edit must land in
// the text; the row menu must lie inside small windows where hit-testing finds it.
import { existsSync, readFileSync, rmSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumSession } from './browser-session';
import { expectOnScreen, hitTest } from './hit-test';
import { buildPreviewHarness } from './preview-harness/build';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 120_000 });

const ORIGIN = 'http://quorvel.test';
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const PIPE = '| Task | Due |\n| --- | --- |\n| milk | fri |\n| tea | sat |';
const SPACE = 'Name  Due     Note\nmilk  friday  x\ntea   today   y';

const chromium = chromiumSession();
let built: string;
let page: Page;

beforeAll(async () => {
  built = await buildPreviewHarness(new URL('./table-harness/', import.meta.url).pathname);
});
afterAll(() => {
  if (built) rmSync(built, { recursive: true, force: true });
});

async function open(text: string, viewport = { width: 400, height: 600 }, withTable = true): Promise<void> {
  page = await chromium.newPage({ viewport });
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    let file = join(built, normalize(url.pathname));
    if (!file.startsWith(built) || !existsSync(file) || statSync(file).isDirectory()) file = join(built, 'index.html');
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => '__setText' in window);
  await page.evaluate((source) => (window as unknown as { __setText: (text: string) => void }).__setText(source), text);
  if (withTable) await page.locator('[data-table-index] td').first().waitFor();
}

const text = () => page.evaluate(() => (window as unknown as { __text: () => string }).__text());
const cell = (section: 'head' | 'body', row: number, col: number) =>
  page.locator(`[data-section="${section}"][data-row-index="${row}"][data-col-index="${col}"]`);
const editor = () => page.locator('.scribble__table-editor-input');

async function centre(section: 'head' | 'body', row: number, col: number): Promise<[number, number]> {
  const box = (await cell(section, row, col).boundingBox())!;
  return [box.x + box.width / 2, box.y + box.height / 2];
}

describe('editing a cell', () => {
  it('opens the editor on a click and writes typed text into the cell, "|" as "¦"', async () => {
    await open(PIPE);
    await page.mouse.click(...(await centre('body', 0, 0)));
    await editor().waitFor();
    // The row's handle may lie over the editor's corner; every other probe point is the editor's.
    const editorHits = await hitTest(page.locator('.scribble__table-editor-input'), '.scribble-table__row-handle');
    expect(editorHits.inside && editorHits.hits.every((hit, at) => hit || editorHits.covered[at])).toBe(true);
    await page.keyboard.press('End');
    await page.keyboard.type(' a|b');
    expect(await text()).toBe('| Task | Due |\n| --- | --- |\n| milk a¦b | fri |\n| tea | sat |');
  });

  it('keeps a typed run of blanks inside one cell of a space table', async () => {
    await open(SPACE);
    await page.mouse.click(...(await centre('body', 0, 0)));
    await editor().waitFor();
    await page.keyboard.press('End');
    await page.keyboard.type('   oat');
    const next = await text();
    expect(next.split('\n')[1]).toMatch(/^milk oat {2,}friday {2,}x\s*$/);
    expect(await editor().inputValue()).toBe('milk oat');
  });

  it('moves with Tab to the first cell of the last row from the last cell', async () => {
    await open(PIPE);
    await page.mouse.click(...(await centre('body', 1, 1)));
    await editor().waitFor();
    await page.keyboard.press('Tab');
    await expect.poll(() => editor().inputValue()).toBe('tea');
  });
});

describe('selecting cells', () => {
  it('selects the rectangle of a drag and clears it with Backspace', async () => {
    await open(PIPE);
    await page.mouse.move(...(await centre('body', 0, 0)));
    await page.mouse.down();
    await page.mouse.move(...(await centre('body', 1, 1)), { steps: 5 });
    await page.mouse.up();
    expect(await editor().count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __selection: () => unknown }).__selection())).toMatchObject({
      section: 'body', rowStart: 0, rowEnd: 1, colStart: 0, colEnd: 1, origin: 'cell'
    });
    await page.locator('textarea').focus();
    await page.keyboard.press('Backspace');
    expect(await text()).toBe('| Task | Due |\n| --- | --- |\n|  |  |\n|  |  |');
  });
});

describe('pasting', () => {
  it('evens out a pasted space table at once and puts the caret at the end', async () => {
    await open('note', undefined, false);
    // The input event a paste makes, after the pasted text is in the field.
    await page.evaluate(() => {
      const area = document.querySelector('textarea')!;
      area.value += '\na   b\tc\n1 x  2';
      area.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste', bubbles: true }));
    });
    await expect.poll(text).toBe('note\na  b  c\n1 x  2  ');
    expect(await page.evaluate(() => document.querySelector('textarea')!.selectionStart)).toBe('note\na  b  c\n1 x  2  '.length);
  });
});

describe('the row menu', () => {
  it.each([
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ])('lies inside a $width×$height window and adds a row below', async (viewport) => {
    await open(`${'filler\n'.repeat(viewport.height === 400 ? 8 : 14)}\n${PIPE}`, viewport);
    await page.mouse.click(...(await centre('body', 1, 0)));
    await editor().waitFor();
    await page.locator('.scribble-table__row-handle').click();
    await page.locator('.scribble-table__row-menu').waitFor();
    await expectOnScreen(page.locator('.scribble-table__row-handle'));
    await expectOnScreen(page.locator('.scribble-table__row-menu'));
    await page.screenshot({ path: `test-results/table-row-menu-${viewport.width}x${viewport.height}.png` });
    await page.getByRole('menuitem', { name: 'Add row below' }).click();
    await expect.poll(text).toContain('| tea | sat |\n|  |  |');
    await expect.poll(() => editor().inputValue()).toBe('');
  });

  it('deletes the only body row and leaves the header', async () => {
    await open('| a | b |\n| --- | --- |\n| 1 | 2 |');
    await page.mouse.click(...(await centre('body', 0, 0)));
    await editor().waitFor();
    await page.keyboard.press('Control+Shift+K');
    await expect.poll(text).toBe('| a | b |\n| --- | --- |');
    expect(await editor().count()).toBe(0);
  });
});

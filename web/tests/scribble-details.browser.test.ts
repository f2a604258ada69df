// The notes pad's details in Debian's Chromium, walked as a user meets them: what typed characters
// look like on screen, the pages sheet driven by keys alone, and the formatting pill beside the line
// being typed.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { openBoard } from './board-page';
import { chromiumSession } from './browser-session';
import { setInboxNote } from './chromium';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 120_000 });

const chromium = chromiumSession();
let page: Page;

const editor = () => page.getByRole('textbox', { name: 'Scribble editor' });

async function openPad(text: string, viewport = { width: 400, height: 600 }): Promise<void> {
  const opened = await openBoard(chromium.browser, { viewport });
  chromium.closeAfterTest(opened.context);
  page = opened.page;
  await page.clock.resume();
  await setInboxNote(page, text);
  await page.getByRole('button', { name: 'Scribble', exact: true }).click();
  await editor().waitFor();
  await page.evaluate(() => document.fonts.ready);
}

/**
 * The pixels of each drawn line of the pad (the line's band across the rendered layer), as RGBA
 * rows read back from a screenshot: what the user sees, whatever the page believes it drew.
 */
async function linePixels(count: number): Promise<{ width: number; lines: Uint8ClampedArray[] }> {
  const bands = await page.evaluate(async (lines) => {
    // The pad measures its line height once the fonts are in; wait until it has stopped changing.
    const surface = document.querySelector<HTMLElement>('.scribble__surface')!;
    const measured = () => surface.style.getPropertyValue('--scribble-line-height');
    for (let still = 0, last = measured(), frame = 0; still < 5 && frame < 600; frame += 1) {
      await new Promise(requestAnimationFrame);
      still = measured() === last && last !== '' ? still + 1 : 0;
      last = measured();
    }
    const layer = document.querySelector('.scribble__layer .md-preview')!.getBoundingClientRect();
    const height = parseFloat(getComputedStyle(surface).getPropertyValue('--scribble-line-height'));
    const first = layer.top;
    // A pixel more above and below: a line may be drawn a pixel off its neighbour's place.
    return Array.from({ length: lines }, (_, line) => ({ x: Math.ceil(layer.left), y: Math.round(first + line * height) - 1, width: Math.floor(layer.width), height: Math.floor(height) + 2 }));
  }, count);
  const shots = [];
  for (const clip of bands) shots.push((await page.screenshot({ clip })).toString('base64'));
  const pixels = await page.evaluate(async (pngs) => {
    const out: number[][] = [];
    for (const png of pngs) {
      const bytes = Uint8Array.from(atob(png), (char) => char.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d')!;
      context.drawImage(bitmap, 0, 0);
      out.push([...context.getImageData(0, 0, bitmap.width, bitmap.height).data]);
    }
    return out;
  }, shots);
  return { width: bands[0].width, lines: pixels.map((data) => Uint8ClampedArray.from(data)) };
}

/**
 * How many pixels of two bands of one width differ clearly (more than 32 in some colour channel),
 * with the second band moved up or down by the pixel that suits it best.
 */
function differingPixels(a: Uint8ClampedArray, b: Uint8ClampedArray, width: number): number {
  const rows = a.length / 4 / width;
  let fewest = Infinity;
  for (const shift of [-1, 0, 1]) {
    let count = 0;
    for (let row = 1; row < rows - 1; row += 1) {
      for (let col = 0; col < width; col += 1) {
        const at = (row * width + col) * 4;
        const other = at + shift * width * 4;
        if ([0, 1, 2].some((channel) => Math.abs(a[at + channel] - b[other + channel]) > 32)) count += 1;
      }
    }
    fewest = Math.min(fewest, count);
  }
  return fewest;
}

describe('characters typed in the pad', () => {
  // Each line is drawn beside the same line without the characters in question. The characters
  // take no room in the pad, so nothing else on the line moves: the pixels that differ are theirs.
  const CASES = [
    { typed: '2 * 3 = 6', without: '2  3  6', seen: true },
    { typed: 'E=mc2', without: 'Emc2', seen: true },
    { typed: 'a ` b', without: 'a  b', seen: true },
    { typed: 'the `keys`', without: 'the keys', seen: false }
  ] as const;

  it('draws every character that is not a mark, and no mark', async () => {
    await openPad(CASES.flatMap(({ typed, without }) => [typed, without]).join('\n'));
    const { width, lines } = await linePixels(2 * CASES.length);
    // The bands hold the drawn text: each differs from a band of its own background.
    for (const band of lines) expect(differingPixels(band, band.map((_, at) => band[at % 4]), width)).toBeGreaterThan(20);
    const differing = CASES.map(({ typed }, index) => [typed, differingPixels(lines[2 * index], lines[2 * index + 1], width)]);
    expect(differing.map(([typed, count]) => [typed, (count as number) >= 3])).toEqual(CASES.map(({ typed, seen }) => [typed, seen]));
  });
});

describe('a table drawn raw with marks in its cells', () => {
  it('looks like its source typed as a line of its own: nothing of the unseen cells shows', async () => {
    // A space table is drawn raw; the same line alone (a blank line after it) is a paragraph.
    await openPad('**a**  b  `c`\nd  e  f\n\n**a**  b  `c`\n\nend');
    await expect.poll(() => page.locator('.scribble__layer [data-render-mode="raw"]').count()).toBe(1);
    const { width, lines } = await linePixels(4);
    expect(differingPixels(lines[0], lines[0].map((_, at) => lines[0][at % 4]), width)).toBeGreaterThan(20);
    expect(differingPixels(lines[0], lines[3], width)).toBe(0);
  });

  it('opens the cell whose text is under the pointer, past hidden marks', async () => {
    await openPad('notes\n\n**Name**  `Due`  Note\nmilk  *soon*  x\ntea  later  y');
    await expect.poll(() => page.locator('.scribble__layer [data-render-mode="raw"]').count()).toBe(1);
    const at = await page.evaluate(() => {
      const raw = document.querySelector('.scribble__layer .md-preview__table-raw')!;
      const walker = document.createTreeWalker(raw, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
        const found = node.data.indexOf('later');
        if (found < 0) continue;
        const range = document.createRange();
        range.setStart(node, found);
        range.setEnd(node, found + 'later'.length);
        const box = range.getClientRects()[0];
        return [box.left + box.width / 2, box.top + box.height / 2] as [number, number];
      }
      throw new Error('no "later" in the raw table');
    });
    await page.mouse.click(...at);
    const input = page.locator('.scribble__table-editor-input');
    await input.waitFor();
    expect(await input.inputValue()).toBe('later');
  });
});

describe('a task made from the pad', () => {
  const NOTE = '# Shopping\n- pears\nbuy **an important thing** friday';
  const newTitles = (known: string[]) =>
    page.evaluate((ids) => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().filter((task) => !ids.includes(task.id)).map((task) => task.title), known);

  it('leaves the marks the pad draws as structure out of the title, and the note as it was', async () => {
    await openPad(NOTE);
    const known = await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().map((task) => task.id));
    // The caret on the list line ("- pears"), then Ctrl+Enter.
    await editor().click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+Enter');
    await expect.poll(() => newTitles(known)).toEqual(['pears']);
    // The heading line, then a selection of the bold words with Shift and the arrows.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Control+Enter');
    await expect.poll(() => newTitles(known)).toEqual(expect.arrayContaining(['pears', 'Shopping']));
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Home');
    for (let i = 0; i < 'buy '.length; i += 1) await page.keyboard.press('ArrowRight');
    for (let i = 0; i < '**an important thing**'.length; i += 1) await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Control+Enter');
    await expect.poll(async () => (await newTitles(known)).sort()).toEqual(['Shopping', 'an important thing', 'pears']);
    expect(await editor().inputValue()).toBe(NOTE);
  });
});

describe('the pages sheet by keys alone', () => {
  const sheet = () => page.getByRole('dialog', { name: 'Scribble pages' });
  const shownTitle = () => page.locator('.scribble__header button[title="Browse notes"]').textContent();
  const titles = () => page.locator('#scribble-sheet-browser .scribble__sheet-title').allTextContents();

  it('searches, clears, moves, opens and creates from the key that opened it on', async () => {
    await openPad('groceries');
    for (const title of ['Trip', 'Recipes']) {
      await page.getByRole('button', { name: 'Create new note' }).click();
      await page.keyboard.type(title);
      await page.keyboard.press('Enter');
    }
    await expect.poll(shownTitle).toContain('Recipes');
    await page.keyboard.press('Control+Shift+N');
    await sheet().waitFor();
    // Typed at once: the search field has the focus.
    await page.keyboard.type('rec');
    await expect.poll(titles).toEqual(['Recipes']);
    await page.keyboard.press('Escape');
    await expect.poll(async () => (await titles()).sort()).toEqual(['Inbox', 'Recipes', 'Trip']);
    expect(await page.getByRole('textbox', { name: 'Search notes' }).inputValue()).toBe('');
    // From the field to the list: the arrows move the cursor, Enter opens its page.
    await page.keyboard.press('Tab');
    const cursor = () => page.locator('#scribble-sheet-browser .scribble__sheet-row--cursor .scribble__sheet-title').textContent();
    const start = await cursor();
    await page.keyboard.press('ArrowDown');
    await expect.poll(cursor).not.toBe(start);
    const chosen = await cursor();
    await page.keyboard.press('Enter');
    await expect.poll(() => sheet().count()).toBe(0);
    expect(await shownTitle()).toContain(chosen);
    // Open again, into the list: N makes a page whose title is typed at once; then Escape closes.
    await page.keyboard.press('Control+Shift+N');
    await sheet().waitFor();
    await page.keyboard.press('Tab');
    await page.keyboard.press('n');
    await page.getByRole('textbox', { name: 'Note title' }).waitFor();
    await page.keyboard.type('Ideas');
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await titles()).sort()).toEqual(['Ideas', 'Inbox', 'Recipes', 'Trip']);
    await page.keyboard.press('Escape');
    await expect.poll(() => sheet().count()).toBe(0);
  });
});

describe('the formatting pill beside the line being typed', () => {
  const LONG = Array.from({ length: 60 }, (_, i) => `line ${i}`).join('\n');

  /** The drawn box of the last character of the note, and what the page has at points on it. */
  function lastCharacter() {
    return page.evaluate(() => {
      const walker = document.createTreeWalker(document.querySelector('.scribble__layer .md-preview')!, NodeFilter.SHOW_TEXT);
      let last: Text | null = null;
      for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) if (node.data.trim() !== '') last = node;
      const range = document.createRange();
      range.setStart(last!, last!.data.trimEnd().length - 1);
      range.setEnd(last!, last!.data.trimEnd().length);
      const box = range.getBoundingClientRect();
      const pill = document.querySelector('.scribble__pill')!.getBoundingClientRect();
      const hits = [box.top + 1, box.top + box.height / 2, box.bottom - 1].map((y) => document.elementFromPoint(box.left + box.width / 2, y)?.className ?? '');
      return { top: box.top, bottom: box.bottom, pillTop: pill.top, hits };
    });
  }

  it.each([
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ])('keeps the typed line clear of the pill at the foot of a long note at $width×$height', async (viewport) => {
    await openPad(LONG, viewport);
    await editor().click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nthe line I am typing now');
    await page.waitForTimeout(100);
    const typed = await lastCharacter();
    expect(typed.bottom, JSON.stringify(typed)).toBeLessThanOrEqual(typed.pillTop);
    for (const hit of typed.hits) expect(hit, JSON.stringify(typed)).toContain('scribble__textarea');
    // Moving back down onto the last line with the arrows keeps it clear too.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.mouse.wheel(0, 400);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.waitForTimeout(100);
    const moved = await lastCharacter();
    expect(moved.bottom, JSON.stringify(moved)).toBeLessThanOrEqual(moved.pillTop);
  });

  it('keeps B where it was when the tip appears, and a click there makes the selection bold', async () => {
    await openPad('make this bold please', { width: 400, height: 600 });
    await editor().click();
    await page.keyboard.press('Home');
    const bold = page.getByRole('button', { name: 'Bold (Cmd/Ctrl+B)' });
    const before = (await bold.boundingBox())!;
    for (let i = 0; i < 'make'.length; i += 1) await page.keyboard.press('Shift+ArrowRight');
    await page.locator('.scribble__tip').waitFor();
    const centre = { x: before.x + before.width / 2, y: before.y + before.height / 2 };
    const at = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.getAttribute('aria-label') ?? null, centre);
    expect(at).toBe('Bold (Cmd/Ctrl+B)');
    await page.mouse.click(centre.x, centre.y);
    await expect.poll(() => editor().inputValue()).toBe('**make** this bold please');
  });
});

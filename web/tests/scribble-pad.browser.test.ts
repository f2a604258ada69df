// The notes pad in Debian's Chromium: the transparent text area sits over its rendered twin, a very
// long page stays editable, typing is kept after the pause, and every menu and sheet of the pad is
// fully inside the window where the user can reach it.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openBoard } from './board-page';
import { chromiumSession } from './browser-session';
import { resizeWindow, setInboxNote } from './chromium';
import { ORIGIN } from './serve-build';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 120_000 });

const chromium = chromiumSession();
let page: Page;

const editor = () => page.getByRole('textbox', { name: 'Scribble editor' });

async function openPad(viewport = { width: 400, height: 600 }, text?: string, using: Browser = chromium.browser): Promise<void> {
  const opened = await openBoard(using, { viewport });
  chromium.closeAfterTest(opened.context);
  page = opened.page;
  await page.clock.resume();
  if (text !== undefined) await setInboxNote(page, text);
  await page.getByRole('button', { name: 'Scribble', exact: true }).click();
  await editor().waitFor();
  await page.evaluate(() => document.fonts.ready);
}

/**
 * Waits until the drawn layer has stopped changing: its height, the text area's, and every
 * table's sizes the same over several frames in a row (on a loaded machine the layout pass that
 * sizes tables comes frames later than on an idle one).
 */
function layoutSettled(): Promise<void> {
  return page.evaluate(async () => {
    const shape = () => {
      const layer = document.querySelector<HTMLElement>('.scribble__layer');
      const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea');
      const tables = [...document.querySelectorAll<HTMLElement>('.scribble__layer [data-syntax], .scribble__layer tr')].map((node) => node.getAttribute('style'));
      return JSON.stringify([layer?.getBoundingClientRect().height, area?.getBoundingClientRect().top, area?.clientHeight, area?.clientWidth, tables]);
    };
    let last = shape();
    for (let still = 0, frame = 0; still < 5 && frame < 600; frame += 1) {
      await new Promise(requestAnimationFrame);
      const next = shape();
      still = next === last ? still + 1 : 0;
      last = next;
    }
  });
}

export const SAMPLE = [
  '# Groceries',
  '- oat milk',
  '- **fresh** bread',
  '',
  '| item | qty |',
  '|---|---|',
  '| eggs | 12 |',
  '| rye | the dark loaf from the baker on the corner, sliced |',
  '',
  'Call the vet friday #ember',
  '==remember== the `keys`'
].join('\n');

/**
 * Where a character of the page `text` is drawn in the text area: a mirror with the text area's box
 * and type. The text area holds whole lines of the page near the view (all of a short page).
 */
function textareaCharBox(text: string, index: number) {
  return page.evaluate(([page, wanted]) => {
    const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
    const at = wanted - page.indexOf(area.value);
    if (at < 0 || at >= area.value.length) throw new Error(`character ${wanted} is not among the text area's lines`);
    const style = getComputedStyle(area);
    const box = area.getBoundingClientRect();
    const mirror = document.createElement('div');
    for (const name of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontVariantLigatures', 'fontFeatureSettings', 'letterSpacing', 'wordSpacing', 'lineHeight', 'whiteSpace', 'overflowWrap', 'wordBreak', 'tabSize', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'boxSizing', 'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth'] as const) {
      mirror.style[name] = style[name];
    }
    Object.assign(mirror.style, { position: 'fixed', left: `${box.left}px`, top: `${box.top - area.scrollTop}px`, width: `${area.clientWidth}px`, visibility: 'hidden', borderStyle: 'solid', borderColor: 'transparent' });
    const mark = document.createElement('span');
    mark.textContent = area.value[at];
    mirror.append(area.value.slice(0, at), mark, area.value.slice(at + 1));
    document.body.append(mirror);
    const rect = mark.getBoundingClientRect();
    mirror.remove();
    return { left: rect.left, top: rect.top, char: area.value[at] };
  }, [text, index] as const);
}

/** Scrolls the pad to the end of its page (its last lines then in the text area). */
function showEnd(): Promise<void> {
  return page.evaluate(async () => {
    const scroller = document.querySelector<HTMLElement>('.scribble__scroller')!;
    for (let frame = 0, still = 0; frame < 120 && still < 5; frame += 1) {
      const before = scroller.scrollTop;
      scroller.scrollTop = scroller.scrollHeight;
      await new Promise(requestAnimationFrame);
      still = scroller.scrollTop === before ? still + 1 : 0;
    }
  });
}

/** Where the rendered twin of the (only) character `char` is drawn in the preview. */
function renderedCharBox(char: string) {
  return page.evaluate((wanted) => {
    const walker = document.createTreeWalker(document.querySelector('.scribble__layer .md-preview')!, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent!.indexOf(wanted);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + 1);
      const rect = range.getBoundingClientRect();
      return { left: rect.left, top: rect.top };
    }
    return null;
  }, char);
}

/** Each of `chars` (each found once in `text`) is drawn within 2 px of where the text area has it. */
async function expectTwinsAligned(text: string, chars: string[], label: string): Promise<void> {
  for (const char of chars) {
    const typed = await textareaCharBox(text, text.indexOf(char));
    const drawn = await renderedCharBox(char);
    expect(typed.char).toBe(char);
    expect(drawn, char).not.toBeNull();
    expect(Math.abs(typed.left - drawn!.left), `${char} across ${label}`).toBeLessThanOrEqual(2);
    expect(Math.abs(typed.top - drawn!.top), `${char} down ${label}`).toBeLessThanOrEqual(2);
  }
}

/**
 * Boxes of the pad's floating parts at points inside them: each box lies inside the window and
 * `elementFromPoint` at its centre and near its corners finds the element (or a child).
 */
function reachable(selector: string) {
  return page.evaluate((sel) =>
    [...document.querySelectorAll(sel)].map((element) => {
      const box = element.getBoundingClientRect();
      const inside = box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
      // The centre and two points towards the ends of the middle line (rounded corners are not the element).
      const middle = box.top + box.height / 2;
      const points = [
        [box.left + box.width / 2, middle],
        [box.left + Math.min(box.width / 4, 12), middle],
        [box.right - Math.min(box.width / 4, 12), middle]
      ];
      const hit = points.every(([x, y]) => {
        const found = document.elementFromPoint(x, y);
        return found !== null && (found === element || element.contains(found));
      });
      const at = document.elementFromPoint(box.left + box.width / 2, middle);
      return { name: (element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 40), inside, hit, box: [box.left, box.top, box.right, box.bottom].map(Math.round), at: at?.className };
    }),
  selector);
}

const ALIGNMENT_TEXT = [
  '# Plan **bold** and ==mark==',
  '```',
  'const x = `tick`;',
  '```',
  'after the code Q',
  '',
  '| name | note |',
  '|---|---|',
  '| *a* | b |',
  '',
  'after the table Z and a long line that wraps around once the window is narrow enough W'
].join('\n');

describe('the text area over its rendered twin', () => {
  it.each([400, 900])('puts characters after a code block and a table within 2 px of their twins at %i px', async (width) => {
    await openPad({ width, height: 700 }, ALIGNMENT_TEXT);
    await layoutSettled();
    await expectTwinsAligned(ALIGNMENT_TEXT, ['Q', 'Z', 'W'], `at ${width} px`);
  });
});

// Heading hashes and list markers keep their width in the text area; the text after them, and after
// a bold run, must be drawn under its caret places, and a long item must wrap where the text area
// wraps it.
const MARKED_LINES = [
  '# Heading',
  '- List item',
  '12. Numbered item',
  '- a long list item that runs on and on until it wraps in the text area even when the window is wide, and then ends in V',
  'Y after the list',
  'some **bold words in a row** B'
].join('\n');

describe('headings and lists under their caret places', () => {
  it.each([400, 900])('draws the text after a heading or list marker where the text area has it at %i px', async (width) => {
    await openPad({ width, height: 700 }, MARKED_LINES);
    await layoutSettled();
    await expectTwinsAligned(MARKED_LINES, ['H', 'L', 'N', 'V', 'Y', 'B'], `at ${width} px`);
  });

  it.each([400, 900])('wraps long headings where the text area wraps them at %i px', async (width) => {
    // Headings one word longer each: some end near the edge, where a wider face would wrap sooner.
    const text = [...Array.from({ length: 30 }, (_, k) => `# ${'ab '.repeat(10 + k)}end`), 'after the headings Z'].join('\n');
    await openPad({ width, height: 700 }, text);
    await layoutSettled();
    await showEnd();
    await layoutSettled();
    await expectTwinsAligned(text, ['Z'], `at ${width} px`);
  });
});

describe('a scrolling text area', () => {
  // Headless Chromium hides scroll bars unless told otherwise; the app's web view shows them.
  let shown: Browser;
  beforeAll(async () => {
    shown = await launchChromium({ showScrollbars: true });
  });
  afterAll(async () => {
    await shown?.close();
  });

  it('wraps the rendered text as narrow as the text area beside its scroll bar', async () => {
    // Lines one character longer each: one of them ends within a scroll bar's width of the edge.
    const text = [...Array.from({ length: 40 }, (_, i) => `line ${i}`), ...Array.from({ length: 40 }, (_, i) => 'x'.repeat(30 + i)), 'after the long lines Z'].join('\n');
    await openPad({ width: 400, height: 600 }, text, shown);
    await layoutSettled();
    await showEnd();
    await layoutSettled();
    const widths = await page.evaluate(() => {
      const scroller = document.querySelector<HTMLElement>('.scribble__scroller')!;
      const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
      const drawn = document.querySelector<HTMLElement>('.scribble__layer .md-preview__window')!;
      const inner = (element: HTMLElement, width: number) => width - parseFloat(getComputedStyle(element).paddingLeft) - parseFloat(getComputedStyle(element).paddingRight);
      return { bar: scroller.offsetWidth - scroller.clientWidth, typed: inner(area, area.clientWidth), drawn: inner(drawn, drawn.clientWidth) };
    });
    expect(widths.bar, 'the pad shows a scroll bar').toBeGreaterThan(0);
    expect(widths.drawn).toBeCloseTo(widths.typed, 1);
    await expectTwinsAligned(text, ['Z'], 'after lines near the edge');
  });
});

// A pipe table with a cell long enough to wrap even at 900 px, and a space table with one too. The
// marker letters P, Z and W stand nowhere else in the text, so their rendered twins are found.
const WRAPPING_TABLES = [
  'before the tables',
  '',
  '| item | note |',
  '|---|---|',
  '| eggs | a long note that goes on and on until it wraps in the text area even at nine hundred pixels, with a few more words after that to be quite sure of it |',
  '| milk | short |',
  '',
  'between the tables P',
  '',
  'Name  Due  Note',
  'milk  friday  x',
  'tea  today  a long note in a space table that wraps as well when the window is wide, since it goes on for more than one line of the text area there too',
  'oats  soon  y',
  '',
  'after the tables Z and a long line that wraps around once the window is narrow enough W'
].join('\n');

/**
 * The top of the text area's line (its line box, not the glyph box) on which the character at
 * `index` stands: the glyph's top less the gap between the first line's top and its first glyph.
 */
async function textareaLineTop(text: string, index: number): Promise<number> {
  const contentTop = await page.evaluate(() => {
    const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
    const style = getComputedStyle(area);
    return area.getBoundingClientRect().top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop) - area.scrollTop;
  });
  const gap = (await textareaCharBox(text, 0)).top - contentTop;
  return (await textareaCharBox(text, index)).top - gap;
}

/** Each rendered table row with the source line it starts on, and the wrapper's sizing. */
function renderedTables() {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.scribble__layer .md-preview__table-wrap')].map((wrap) => {
      const raw = wrap.querySelector<HTMLElement>('.md-preview__table-raw')!;
      return {
        syntax: wrap.dataset.syntax,
        mode: wrap.getAttribute('data-render-mode'),
        minHeight: wrap.style.getPropertyValue('--md-preview-table-min-height'),
        height: wrap.getBoundingClientRect().height,
        tableHeight: wrap.querySelector('table')!.getBoundingClientRect().height,
        rawShown: getComputedStyle(raw).display !== 'none',
        rawHeight: raw.getBoundingClientRect().height,
        rows: [...wrap.querySelectorAll<HTMLTableRowElement>('tr')].map((row) => ({
          top: row.getBoundingClientRect().top,
          height: row.getBoundingClientRect().height,
          variable: row.style.getPropertyValue('--md-preview-row-height'),
          rawWrap: row.getAttribute('data-raw-wrap'),
          cellColour: getComputedStyle(row.cells[0]).webkitTextFillColor
        }))
      };
    })
  );
}

describe('rendered tables sized to their source lines', () => {
  it.each([400, 900])('keeps every row on its source line and the text after the tables aligned at %i px', async (width) => {
    await openPad({ width, height: 900 }, WRAPPING_TABLES);
    await layoutSettled();
    const lines = WRAPPING_TABLES.split('\n');
    const lineStart = (line: string) => WRAPPING_TABLES.indexOf(line);
    const lineHeight = await page.evaluate(() => document.querySelector<HTMLElement>('[data-quorvel-scribble-line-mirror]')!.getBoundingClientRect().height);
    const [pipe, space] = await renderedTables();

    // The pipe table is drawn as a table: its header covers the header and alignment lines, the long
    // row as many lines as its source wraps to.
    expect(pipe).toMatchObject({ syntax: 'pipe', mode: null, rawShown: false });
    expect(parseFloat(pipe.minHeight)).toBeCloseTo(pipe.tableHeight, 1);
    expect(parseFloat(pipe.minHeight)).toBeLessThanOrEqual(pipe.tableHeight);
    expect(pipe.rows.map((row) => row.rawWrap)).toEqual([null, 'true', null]);
    expect(pipe.rows[0].height).toBeCloseTo(2 * lineHeight, 0);
    expect(pipe.rows[1].height).toBeGreaterThanOrEqual(2 * lineHeight - 1);
    expect(pipe.rows[2].height).toBeCloseTo(lineHeight, 0);
    expect(parseFloat(pipe.rows[1].variable)).toBeCloseTo(pipe.rows[1].height, 0);
    // The space table is drawn raw: its source text as typed, the cells unseen over it.
    expect(space).toMatchObject({ syntax: 'space', mode: 'raw', rawShown: true });
    expect(space.rows.map((row) => row.rawWrap)).toEqual([null, null, 'true', null]);
    expect(space.rows.every((row) => row.cellColour === 'rgba(0, 0, 0, 0)')).toBe(true);
    expect(Math.abs(space.height - space.rawHeight)).toBeLessThanOrEqual(1);

    const pipeLines = [lines[2], lines[4], lines[5]];
    const spaceLines = lines.slice(9, 13);
    for (const [table, sources] of [[pipe, pipeLines], [space, spaceLines]] as const) {
      for (const [index, line] of sources.entries()) {
        const top = await textareaLineTop(WRAPPING_TABLES, lineStart(line));
        expect(Math.abs(top - table.rows[index].top), `${table.syntax} row ${index} at ${width} px`).toBeLessThanOrEqual(2);
      }
    }
    // The header's text stands on its own source line, above the alignment line.
    const headerTop = await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('.scribble__layer [data-syntax="pipe"] .md-preview__th')!);
      return range.getBoundingClientRect().top;
    });
    expect(Math.abs((await textareaCharBox(WRAPPING_TABLES, WRAPPING_TABLES.indexOf('item'))).top - headerTop), `header text at ${width} px`).toBeLessThanOrEqual(2);
    await expectTwinsAligned(WRAPPING_TABLES, ['P', 'Z', 'W'], `at ${width} px`);
  });

  it('sizes the rows again when the window narrows', async () => {
    await openPad({ width: 900, height: 900 }, WRAPPING_TABLES);
    await layoutSettled();
    const [wide] = await renderedTables();
    await resizeWindow(page, { width: 400, height: 900 });
    await layoutSettled();
    const [narrow] = await renderedTables();
    expect(narrow.rows[1].height).toBeGreaterThan(wide.rows[1].height);
    await expectTwinsAligned(WRAPPING_TABLES, ['P', 'Z', 'W'], 'after narrowing');
  });

  it('sizes the rows again when the text grows larger', async () => {
    await openPad({ width: 900, height: 900 }, WRAPPING_TABLES);
    await layoutSettled();
    const [before] = await renderedTables();
    await editor().focus();
    for (let step = 0; step < 6; step += 1) await page.getByRole('button', { name: 'Larger text' }).click();
    await layoutSettled();
    const [after] = await renderedTables();
    expect(after.rows[2].height).toBeGreaterThan(before.rows[2].height);
    expect(after.rows[1].height).toBeGreaterThan(before.rows[1].height);
    await expectTwinsAligned(WRAPPING_TABLES, ['P', 'Z'], 'after the text grew');
  });
});

const storedInbox = () =>
  page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.scribble!.getWorkspace().pages[0].document.lines.map((line) => line.text).join('\n'));

describe('a long page', () => {
  it('stays editable with 5,000 lines, and the typing reaches the store after the pause', async () => {
    const lines = Array.from({ length: 5000 }, (_, i) => (i % 50 === 0 ? `## Part ${i}` : i % 7 === 0 ? `- item **${i}** ==x==` : `line ${i} of the long page`));
    await openPad({ width: 400, height: 600 }, lines.join('\n'));
    // The user scrolls to the middle, clicks a line there and types at its end.
    const box = (await page.locator('.scribble__scroller').boundingBox())!;
    await page.locator('.scribble__scroller').evaluate((scroller) => (scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2));
    await page.waitForTimeout(100);
    await page.mouse.click(box.x + 60, box.y + box.height / 2);
    await page.keyboard.press('End');
    await page.keyboard.type(' typed in the middle');
    await expect.poll(storedInbox).toContain(' typed in the middle');
    const stored = (await storedInbox()).split('\n');
    const typedAt = stored.findIndex((line) => line.endsWith(' typed in the middle'));
    expect(typedAt, 'the line clicked lies in the middle of the page').toBeGreaterThan(2000);
    expect(typedAt).toBeLessThan(3000);
    expect(stored).toEqual(lines.map((line, index) => (index === typedAt ? `${line} typed in the middle` : line)));
    expect(stored.join('\n')).toContain(await editor().inputValue());
    expect(await page.locator('.scribble__layer .md-preview__window').textContent()).toContain(`${lines[typedAt]} typed in the middle`.replace(/^- /, '').replace(/^## /, ''));
  });
});

// The text area holds only the lines near the view; what the user does over the whole page acts on
// the whole page as in one text area. Far more lines than the view and its margins hold.
const WHOLE_PAGE = Array.from({ length: 600 }, (_, i) => (i % 50 === 0 ? `## part ${i}` : i % 9 === 0 ? `- item **${i}**` : `line ${i} of the page`));

describe('the whole page in a text area holding part of it', () => {
  // The test page's origin is plain http: Chromium lets its script read the clipboard only when told.
  let trusted: Browser;
  beforeAll(async () => {
    trusted = await launchChromium({ extraArgs: [`--unsafely-treat-insecure-origin-as-secure=${ORIGIN}`] });
  });
  afterAll(async () => {
    await trusted?.close();
  });

  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const areaLines = () => editor().inputValue().then((value) => value.split('\n').length);

  async function openWholePage(): Promise<void> {
    await openPad({ width: 400, height: 600 }, WHOLE_PAGE.join('\n'), trusted);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await layoutSettled();
    expect(await areaLines(), 'the text area holds part of the page').toBeLessThan(WHOLE_PAGE.length / 3);
    await editor().focus();
  }

  it('selects and copies the whole page', async () => {
    await openWholePage();
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    expect(await clipboard()).toBe(WHOLE_PAGE.join('\n'));
  });

  it('undoes and redoes an edit the window has moved away from', async () => {
    await openWholePage();
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('top ');
    // The window moves to the page's end; the edit at the top is no longer in the text area.
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' end');
    await expect.poll(storedInbox).toBe(`top ${WHOLE_PAGE.join('\n')} end`);
    expect(await editor().inputValue()).not.toContain('top ');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await expect.poll(storedInbox).toBe(WHOLE_PAGE.join('\n'));
    await page.keyboard.press('Control+Shift+z');
    await page.keyboard.press('Control+Shift+z');
    await expect.poll(storedInbox).toBe(`top ${WHOLE_PAGE.join('\n')} end`);
  });

  it('cuts a selection reaching past the window and pastes it back elsewhere', async () => {
    await openWholePage();
    await page.keyboard.press('Control+Home');
    for (let line = 0; line < 3; line += 1) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+Shift+End');
    await page.keyboard.press('Control+x');
    const head = WHOLE_PAGE.slice(0, 3).join('\n');
    const cut = WHOLE_PAGE.slice(3).join('\n');
    expect(await clipboard()).toBe(cut);
    await expect.poll(storedInbox).toBe(`${head}\n`);
    // Pasted at the top, over a selection of the first line.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Shift+End');
    await page.keyboard.press('Control+v');
    await expect.poll(storedInbox).toBe(`${cut}\n${WHOLE_PAGE.slice(1, 3).join('\n')}\n`);
  });

  it('takes a match of the browser\'s find on a far line into the text area', async () => {
    await openWholePage();
    const far = 'line 547 of the page';
    expect(await editor().inputValue()).not.toContain(far);
    expect(await page.evaluate((text) => (window as unknown as { find(text: string): boolean }).find(text), far)).toBe(true);
    await expect.poll(() => page.evaluate(() => {
      const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
      return document.activeElement === area ? area.value.slice(area.selectionStart, area.selectionEnd) : null;
    })).toBe(far);
    // Typing replaces the match on its line of the page.
    await page.keyboard.type('found it');
    await expect.poll(storedInbox).toBe(WHOLE_PAGE.map((line) => (line === far ? 'found it' : line)).join('\n'));
  });
});

// Enough blocks for the drawn layer to group them in many chunks, which the browser skips off
// screen at the size each had when last laid out: lines that wrap when the window is narrow,
// headings, lists and tables. The markers Q, Z and W stand once each, near the end.
const LONG_FILLER = Array.from({ length: 1500 }, (_, i) => {
  if (i % 40 === 0) return `## part ${i}`;
  if (i % 40 === 10) return '| name | note |';
  if (i % 40 === 11) return '|---|---|';
  if (i % 40 === 12) return `| row ${i} | a note long enough to wrap in a narrow window, and on and on it goes |`;
  if (i % 9 === 0) return `- item **${i}** and ==mark==`;
  if (i % 13 === 0) return `a long line ${i} that runs on and on until it wraps in the text area when the window is narrow enough`;
  return `line ${i}`;
});
const LONG_TEXT = [...LONG_FILLER, '', 'near the end Q', '| key | value |', '|---|---|', '| k | v |', 'after the last table Z', 'the last line W'].join('\n');

describe('the far end of a long page', () => {
  const scrollToEnd = async () => {
    await showEnd();
    await page.evaluate(async () => {
      for (let frame = 0; frame < 3; frame += 1) await new Promise(requestAnimationFrame);
    });
  };

  it('keeps the drawn text on its twin after an edit far above it and in a narrower window', async () => {
    await openPad({ width: 900, height: 600 }, LONG_TEXT);
    await layoutSettled();
    await scrollToEnd();
    // Only the lines near the view are drawn (and held by the text area); the rest is plain text in chunks.
    const drawn = await page.evaluate(() => ({
      chunks: document.querySelectorAll('.scribble__layer .md-preview__raw').length,
      lines: document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!.value.split('\n').length
    }));
    expect(drawn.chunks).toBeGreaterThan(4);
    expect(drawn.lines).toBeLessThan(200);
    await expectTwinsAligned(LONG_TEXT, ['Q', 'Z', 'W'], 'at the end of a long page');

    // A line that wraps put at the top, out of sight (as a paste there would), and a table's row made longer.
    const first = 'a new first line that runs on and on until it wraps around in the text area at any width of the window, and a few more words to be sure\n';
    await editor().focus();
    await page.keyboard.press('Control+Home');
    await page.evaluate((line) => {
      const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
      area.setRangeText(line, 0, 0);
      const row = area.value.indexOf('and on and on it goes |');
      area.setRangeText(', and on and on it goes on some more', row + 'and on and on it goes'.length, row + 'and on and on it goes'.length);
      area.dispatchEvent(new Event('input', { bubbles: true }));
    }, first);
    const edited = first + LONG_TEXT.replace('and on and on it goes |', 'and on and on it goes, and on and on it goes on some more |');
    await expect.poll(storedInbox).toBe(edited);
    await layoutSettled();
    await scrollToEnd();
    await expectTwinsAligned(edited, ['Q', 'Z', 'W'], 'after an edit far above');

    await resizeWindow(page, { width: 400, height: 600 });
    await layoutSettled();
    await scrollToEnd();
    await expectTwinsAligned(edited, ['Q', 'Z', 'W'], 'in a narrower window');
  });
});

describe('the save pause in the page', () => {
  it('writes the last keystroke at once when the user switches tabs', async () => {
    await openPad({ width: 400, height: 600 });
    await editor().click();
    await page.keyboard.type('kept across the tab switch');
    await page.getByRole('button', { name: 'Tasks', exact: true }).click();
    const text = await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.scribble!.getWorkspace().pages[0].document.lines.map((line) => line.text).join('\n'));
    expect(text).toBe('kept across the tab switch');
  });
});

describe('the pad\'s floating parts on screen', () => {
  const SIZES = [
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ];

  it.each(SIZES)('the formatting pill at $width×$height', async (viewport) => {
    await openPad(viewport, SAMPLE);
    // On the heading: the middle of a short window is the table, whose cells open their own editor.
    await editor().click({ position: { x: 40, y: 20 } });
    const parts = await reachable('.scribble__pill button, .scribble__pill-scale');
    expect(parts.length).toBe(6);
    for (const part of parts) expect(part, part.name).toMatchObject({ inside: true, hit: true });
  });

  it.each(SIZES)('the ink menu near the foot of a full page at $width×$height', async (viewport) => {
    const text = Array.from({ length: 40 }, (_, i) => `line ${i}`).join('\n');
    await openPad(viewport, text);
    await editor().click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' #');
    await expect.poll(async () => (await reachable('.ink-menu [role="option"]')).length).toBeGreaterThan(0);
    await page.waitForTimeout(50);
    const rows = await reachable('.ink-menu [role="option"]');
    for (const row of rows) expect(row, row.name).toMatchObject({ inside: true, hit: true });
  });

  it.each(SIZES)('the pages sheet with many pages at $width×$height', async (viewport) => {
    await openPad(viewport, SAMPLE);
    await page.evaluate(() => {
      for (let i = 0; i < 12; i += 1) document.querySelector<HTMLButtonElement>('button[aria-label="Create new note"]')!.click();
    });
    await editor().click();
    await page.keyboard.type('text');
    await page.keyboard.press('Control+Shift+N');
    const sheet = page.getByRole('dialog', { name: 'Scribble pages' });
    await sheet.waitFor();
    await page.waitForTimeout(300); // the sheet's rise
    const parts = await reachable('#scribble-sheet-browser input[aria-label="Search notes"], #scribble-sheet-browser .scribble__sheet-create, #scribble-sheet-browser');
    for (const part of parts) expect(part, part.name).toMatchObject({ inside: true });
    for (const part of parts.slice(0, 2)) expect(part, part.name).toMatchObject({ hit: true });
    // The list scrolls inside the sheet; its first row is where the user can press it.
    const rows = await reachable('#scribble-sheet-browser .scribble__sheet-row');
    expect(rows[0]).toMatchObject({ inside: true, hit: true });
  });

  it.each(SIZES)('the header buttons at $width×$height', async (viewport) => {
    await openPad(viewport, SAMPLE);
    const parts = await reachable('.scribble__header button');
    expect(parts.length).toBe(4);
    for (const part of parts) expect(part, part.name).toMatchObject({ inside: true, hit: true });
  });
});

describe('a look at the pad', () => {
  it('draws a heading, a list, a table with a wrapping cell and an inked line', async () => {
    await openPad({ width: 400, height: 600 }, SAMPLE);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(tmpdir(), 'quorvel-scribble-pad.png') });
    const drawn = await page.evaluate(() => {
      const layer = document.querySelector('.scribble__layer')!;
      const ink = layer.querySelector('.scribble__ink-match');
      return {
        heading: layer.querySelector('.md-preview__h')?.textContent?.trim(),
        list: layer.querySelectorAll('.md-preview__li').length,
        cells: [...layer.querySelectorAll('.md-preview__td')].map((cell) => cell.textContent),
        wrapping: [...layer.querySelectorAll('tr')].map((row) => row.getAttribute('data-raw-wrap')),
        ink: ink ? [ink.textContent, getComputedStyle(ink).color] : null
      };
    });
    expect(drawn).toMatchObject({
      heading: expect.stringContaining('Groceries'),
      list: 2,
      cells: ['eggs', '12', 'rye', 'the dark loaf from the baker on the corner, sliced'],
      wrapping: [null, null, 'true']
    });
    expect(drawn.ink).toEqual(['#ember', 'rgb(255, 107, 107)']);
  });
});

describe('tables in the pad', () => {
  const TABLE = '| Item | Qty |\n| --- | --- |\n| eggs | 12 |\n| flour | 2 |';
  const storedText = () =>
    page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.scribble!.getWorkspace().pages[0].document.lines.map((line) => line.text).join('\n'));

  async function cellCentre(row: number, col: number): Promise<[number, number]> {
    const box = (await page.locator(`.scribble__layer [data-section="body"][data-row-index="${row}"][data-col-index="${col}"]`).boundingBox())!;
    return [box.x + box.width / 2, box.y + box.height / 2];
  }

  /** The centre of where a word of a raw-drawn table's source stands (its first occurrence). */
  function rawWordCentre(word: string) {
    return page.evaluate((wanted) => {
      const text = document.querySelector('.scribble__layer .md-preview__table-raw')!.firstChild as Text;
      const range = document.createRange();
      const at = text.data.indexOf(wanted);
      range.setStart(text, at);
      range.setEnd(text, at + wanted.length);
      const box = range.getClientRects()[0];
      return [box.left + box.width / 2, box.top + box.height / 2] as [number, number];
    }, word);
  }

  it('takes the cell whose text is under the pointer in a space table drawn raw', async () => {
    const SPACE = 'Name  Due  Note\nmilk  friday  x\ntea  today  y';
    await openPad({ width: 400, height: 600 }, `notes\n\n${SPACE}`);
    await expect.poll(() => page.locator('.scribble__layer [data-render-mode="raw"]').count()).toBe(1);
    const [x, y] = await rawWordCentre('friday');
    await page.mouse.click(x, y);
    const input = page.locator('.scribble__table-editor-input');
    await input.waitFor();
    expect(await input.inputValue()).toBe('friday');
    const box = (await input.boundingBox())!;
    expect(x).toBeGreaterThanOrEqual(box.x);
    expect(x).toBeLessThanOrEqual(box.x + box.width);
    await page.keyboard.press('Escape');
    // A drag from one word to another selects those cells and marks their text, not the unseen cells.
    await page.mouse.move(...(await rawWordCentre('tea')));
    await page.mouse.down();
    await page.mouse.move(...(await rawWordCentre('today')), { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => page.locator('.scribble__layer [data-section="body"][data-selected="true"]').count()).toBe(2);
    await expect.poll(() => page.evaluate(() => [...(CSS.highlights.get('scribble-raw-cells') ?? [])].map((range) => range.toString()))).toEqual(['tea', 'today']);
    await page.screenshot({ path: join(tmpdir(), 'quorvel-pad-raw-table-selection.png') });
  });

  it('edits a pipe-table cell in place and the typing reaches the store', async () => {
    await openPad({ width: 400, height: 600 }, `notes\n\n${TABLE}`);
    await page.mouse.click(...(await cellCentre(1, 0)));
    const input = page.locator('.scribble__table-editor-input');
    await input.waitFor();
    await page.keyboard.type(' sifted');
    const expected = `notes\n\n${TABLE.replace('| flour |', '| flour sifted |')}`;
    await expect.poll(() => editor().inputValue()).toBe(expected);
    await expect.poll(storedText).toBe(expected);
    expect(await page.locator('.scribble__layer [data-section="body"][data-row-index="1"][data-col-index="0"]').textContent()).toContain('flour sifted');
  });

  it('makes a task of the cells selected in one row with the promote button', async () => {
    await openPad({ width: 400, height: 600 }, TABLE);
    await page.mouse.move(...(await cellCentre(0, 0)));
    await page.mouse.down();
    await page.mouse.move(...(await cellCentre(0, 1)), { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => page.locator('.scribble__layer [data-section="body"][data-selected="true"]').count()).toBe(2);
    // Marks cannot be put around table cells: the format buttons are off while cells are selected.
    const formats = page.locator('.scribble__pill button[aria-label^="Bold"], .scribble__pill button[aria-label^="Italic"], .scribble__pill button[aria-label="Highlight"]');
    expect(await formats.evaluateAll((buttons) => buttons.map((button) => (button as HTMLButtonElement).disabled))).toEqual([true, true, true]);
    const before = await page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().map((task) => task.id));
    await page.locator('.scribble__header button[aria-label^="Make task"]').click();
    await expect
      .poll(() => page.evaluate((known) => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().filter((task) => !known.includes(task.id)).map((task) => task.title), before))
      .toEqual(['Item: eggs — Qty: 12']);
    expect(await editor().inputValue()).toBe(TABLE);
  });

  it.each([
    { width: 400, height: 600 },
    { width: 400, height: 400 }
  ])('opens the row menu where the user can reach it at $width×$height', async (viewport) => {
    const filler = Array.from({ length: viewport.height === 400 ? 2 : 8 }, (_, i) => `line ${i}`).join('\n');
    await openPad(viewport, `${filler}\n\n${TABLE}`);
    const target = await cellCentre(1, 0);
    expect(target[1], 'the row lies in the window').toBeLessThan(viewport.height);
    await page.mouse.click(...target);
    await page.locator('.scribble__table-editor-input').waitFor();
    const [handle] = await reachable('.scribble-table__row-handle');
    expect(handle).toMatchObject({ inside: true, hit: true });
    await page.mouse.click(handle.box[0] + (handle.box[2] - handle.box[0]) / 2, handle.box[1] + (handle.box[3] - handle.box[1]) / 2);
    await page.locator('.scribble-table__row-menu').waitFor();
    const parts = await reachable('.scribble-table__row-menu, .scribble-table__row-menu [role="menuitem"]');
    expect(parts.length).toBeGreaterThan(1);
    for (const part of parts) expect(part, part.name).toMatchObject({ inside: true, hit: true });
    await page.screenshot({ path: join(tmpdir(), `quorvel-pad-row-menu-${viewport.width}x${viewport.height}.png`) });
    await page.getByRole('menuitem', { name: 'Add row below' }).click();
    await expect.poll(() => editor().inputValue()).toContain('| flour | 2 |\n|  |  |');
  });
});

// The markdown preview in Debian's Chromium: hostile note text renders as text and runs nothing,
// and the scribble variant gives every source line one row of the line's height.
import { rmSync, readFileSync, existsSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumSession } from './browser-session';
import { buildPreviewHarness } from './preview-harness/build';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 120_000 });

const ORIGIN = 'http://quorvel.test';
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

const chromium = chromiumSession();
let built: string;

beforeAll(async () => {
  built = await buildPreviewHarness();
});

afterAll(() => {
  if (built) rmSync(built, { recursive: true, force: true });
});

// A page on the harness that records every request leaving it and every dialog it opens.
async function openHarness(): Promise<{ page: Page; requests: string[]; dialogs: string[] }> {
  const page = await chromium.newPage();
  const requests: string[] = [];
  const dialogs: string[] = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      requests.push(url.href);
      return route.abort();
    }
    let file = join(built, normalize(url.pathname));
    if (!file.startsWith(built) || !existsSync(file) || statSync(file).isDirectory()) file = join(built, 'index.html');
    if (url.pathname !== '/' && !existsSync(join(built, normalize(url.pathname)))) requests.push(url.href);
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => '__renderPreview' in window);
  await page.evaluate(() => {
    (window as unknown as { __ran: string[] }).__ran = [];
  });
  return { page, requests, dialogs };
}

const HOSTILE = [
  '<img src=x onerror="window.__ran.push(\'img\')">',
  '# <script>window.__ran.push("script")</script>',
  '- [open](javascript:window.__ran.push("link"))',
  'javascript:window.__ran.push("bare") **<svg onload="window.__ran.push(\'svg\')">**',
  '| <iframe src="javascript:window.__ran.push(\'frame\')"> | b |',
  '|---|---|',
  '| `<b onmouseover=x>` | ==<a href="javascript:alert(1)">x</a>== |'
].join('\n');

describe('hostile note text', () => {
  it.each(['default', 'scribble'] as const)('renders as text and runs nothing in the %s variant', async (variant) => {
    const { page, requests, dialogs } = await openHarness();
    await page.evaluate(([source, kind]) => (window as unknown as { __renderPreview: (s: string, v: string) => void }).__renderPreview(source, kind), [HOSTILE, variant] as const);
    // Give anything that would load or fire its chance.
    await page.mouse.move(50, 50);
    await page.locator('.md-preview').hover();
    for (const link of await page.locator('.md-preview a').all()) await link.click().catch(() => {});
    await page.waitForTimeout(300);

    const found = await page.evaluate(() => ({
      ran: (window as unknown as { __ran: string[] }).__ran,
      elements: document.querySelectorAll('.md-preview img, .md-preview script, .md-preview a, .md-preview svg, .md-preview iframe, .md-preview b').length,
      text: document.querySelector('.md-preview')!.textContent
    }));
    expect(found.ran).toEqual([]);
    expect(found.elements).toBe(0);
    expect(dialogs).toEqual([]);
    expect(requests).toEqual([]);
    for (const piece of ['<img src=x onerror=', '<script>window.__ran.push("script")</script>', '[open](javascript:window.__ran.push("link"))', '<iframe src=']) {
      expect(found.text).toContain(piece);
    }
    await page.close();
  });
});

describe('the scribble variant under a text area', () => {
  it('gives every source line one row of the same height, fences and rules included', async () => {
    const { page } = await openHarness();
    const source = ['# Title **bold**', '', '```js', 'const a = 1;', '```', '---', '- item', 'plain ==mark== `code`', '1. one'].join('\n');
    await page.evaluate((text) => (window as unknown as { __renderPreview: (s: string, v: string) => void }).__renderPreview(text, 'scribble'), source);
    const heights = await page.evaluate(() => {
      const root = document.querySelector<HTMLElement>('.md-preview')!;
      root.style.font = '16px/24px sans-serif';
      root.style.width = '400px';
      // The blocks, out of the chunks that group them.
      const blocks = [...root.children].flatMap((child) => (child.classList.contains('md-preview__chunk') ? [...child.children] : [child]));
      return blocks.map((block) => Math.round(block.getBoundingClientRect().height));
    });
    // heading, blank, the fence block of three lines, rule, list, paragraph, list
    expect(heights).toEqual([24, 24, 72, 24, 24, 24, 24]);
    await page.close();
  });
});

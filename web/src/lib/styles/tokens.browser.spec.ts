// The design tokens and the boot script as a real browser resolves them: Debian's Chromium,
// driven by playwright-core, on pages made of index.html's template and the token sheet.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';

const template = readFileSync(new URL('../../app.html', import.meta.url), 'utf8');
const tokens = readFileSync(new URL('./tokens.css', import.meta.url), 'utf8');

// Starting a browser context takes seconds on a loaded machine.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 });

const ORIGIN = 'http://quorvel.test';
let browser: Browser;

beforeAll(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run']
  });
});

afterAll(async () => {
  await browser?.close();
});

// index.html as built, with the token sheet in place of the bundle when `withTokens` is set.
function shellPage(withTokens: boolean): string {
  return template
    .replace('%sveltekit.head%', () => (withTokens ? `<style>${tokens}</style>` : ''))
    .replace('%sveltekit.body%', () => '<div id="probe">probe</div>');
}

// One page per sheet: media preferences and local storage change in place between cases.
async function openPage(withTokens: boolean): Promise<Page> {
  const page = await browser.newPage();
  await page.route(`${ORIGIN}/**`, (route) => route.fulfill({ contentType: 'text/html', body: shellPage(withTokens) }));
  await page.goto(`${ORIGIN}/`);
  return page;
}

// Sets root attributes (null removes one), then reads computed styles of the root, the body and a
// probe element styled with the given declarations.
async function probe(page: Page, attributes: Record<string, string | null>, declarations: string) {
  return page.evaluate(
    ({ attributes, declarations }) => {
      const root = document.documentElement;
      for (const [name, value] of Object.entries(attributes)) {
        if (value === null) root.removeAttribute(name);
        else root.setAttribute(name, value);
      }
      const element = document.getElementById('probe') as HTMLElement;
      element.style.cssText = declarations;
      const style = getComputedStyle(element);
      return {
        rootFontSize: getComputedStyle(root).fontSize,
        rootFontFamily: getComputedStyle(root).fontFamily,
        bodyBackground: getComputedStyle(document.body).backgroundColor,
        paddingLeft: style.paddingLeft,
        color: style.color,
        transitionDuration: style.transitionDuration
      };
    },
    { attributes, declarations }
  );
}

describe('design tokens', () => {
  let page: Page;

  beforeAll(async () => {
    page = await openPage(true);
  });

  it.each([
    { theme: null, background: 'rgb(255, 255, 255)' },
    { theme: 'light', background: 'rgb(255, 255, 255)' },
    { theme: 'dark', background: 'rgb(11, 14, 20)' },
    { theme: 'paper', background: 'rgb(251, 248, 242)' },
    { theme: 'fog', background: 'rgb(243, 244, 246)' },
    { theme: 'sunrise', background: 'rgb(255, 247, 237)' },
    { theme: 'midnight', background: 'rgb(2, 6, 23)' },
    { theme: 'glass', background: 'rgba(0, 0, 0, 0)' }
  ])('theme $theme gives the page background $background', async ({ theme, background }) => {
    const result = await probe(page, { 'data-theme': theme }, '');
    expect(result.bodyBackground).toBe(background);
  });

  it.each([
    { scale: 'small', fontSize: 'large', root: '13.76px', spacing: '13.76px' },
    { scale: null, fontSize: null, root: '15px', spacing: '16px' },
    { scale: 'large', fontSize: 'small', root: '15.4px', spacing: '17.6px' }
  ])('scale $scale with font size $fontSize gives $root text and $spacing spacing', async ({ scale, fontSize, root, spacing }) => {
    const result = await probe(page, { 'data-scale': scale, 'data-font-size': fontSize }, 'padding-left: var(--spacing-md)');
    expect([result.rootFontSize, result.paddingLeft]).toEqual([root, spacing]);
  });

  it('treats data-font-family sans like no attribute, and mono as the monospace stack', async () => {
    const missing = await probe(page, { 'data-font-family': null }, '');
    const sans = await probe(page, { 'data-font-family': 'sans' }, '');
    const mono = await probe(page, { 'data-font-family': 'mono' }, '');
    expect(sans.rootFontFamily).toBe(missing.rootFontFamily);
    expect(missing.rootFontFamily.startsWith('"DM Sans"')).toBe(true);
    expect(mono.rootFontFamily.startsWith('ui-monospace')).toBe(true);
  });

  it.each([
    { theme: 'midnight', matches: true },
    { theme: 'dark', matches: false }
  ])('theme $theme keeps the fixed elevated surface: $matches', async ({ theme, matches }) => {
    const result = await probe(page, { 'data-theme': theme }, 'color: var(--surface-elevated)');
    expect(result.color === 'rgb(17, 24, 39)').toBe(matches);
  });

  it.each([
    { reducedMotion: 'no-preference' as const, duration: '0.18s' },
    { reducedMotion: 'reduce' as const, duration: '0s' }
  ])('reduced motion $reducedMotion gives a normal motion of $duration', async ({ reducedMotion, duration }) => {
    await page.emulateMedia({ reducedMotion });
    const result = await probe(page, {}, 'transition-duration: var(--motion-normal)');
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    expect(result.transitionDuration).toBe(duration);
  });
});

describe('index.html before the tokens load', () => {
  let page: Page;

  beforeAll(async () => {
    page = await openPage(false);
  });

  it.each<{ storage: Record<string, string>; system: 'light' | 'dark'; theme: string; scale: string }>([
    { storage: { 'quorvel-theme': 'paper' }, system: 'dark', theme: 'dark', scale: 'medium' },
    { storage: { 'quorvel-theme': 'paper' }, system: 'light', theme: 'light', scale: 'medium' },
    { storage: { 'quorvel-theme': 'light', 'quorvel-ui-scale': 'small' }, system: 'dark', theme: 'light', scale: 'small' }
  ])('boots $storage on a $system system as $theme / $scale on a dark first frame', async ({ storage, system, theme, scale }) => {
    await page.evaluate((entries) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
    await page.emulateMedia({ colorScheme: system });
    await page.reload();
    const result = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      scale: document.documentElement.dataset.scale,
      background: getComputedStyle(document.body).backgroundColor,
      title: document.title
    }));
    expect(result).toEqual({ theme, scale, background: 'rgb(3, 7, 18)', title: 'Quorvel' });
  });
});

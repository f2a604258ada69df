// Serves the page build (web/build, or the folder QUORVEL_PAGE_OUT names) to a Playwright page
// from disk, the way the shell serves the embedded page: a file when the path names one, else
// index.html (client-side routes).
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import type { Page } from 'playwright-core';

export const ORIGIN = 'http://quorvel.test';
const BUILD = new URL(`../${process.env.QUORVEL_PAGE_OUT || 'build'}/`, import.meta.url).pathname;

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf'
};

export interface ServeOptions {
  /** Keep the first-start welcome card (a fresh profile); otherwise the page starts as after it was skipped. */
  firstStart?: boolean;
  /** Another page build to serve (an absolute folder), for a benchmark comparing two builds. */
  folder?: string;
}

/** The stored onboarding status that the welcome card reads at start. */
export const ONBOARDING_STATUS_KEY = 'quorvel.onboarding_v2_status';

export async function serveBuild(page: Page, options: ServeOptions = {}): Promise<void> {
  // Every page opened for a test starts past the welcome card, which would cover what the test
  // presses, unless the test is about the first start. Set only when missing, so a test that
  // changes the status and reloads keeps its own.
  if (!options.firstStart) {
    await page.addInitScript((key) => {
      if (localStorage.getItem(key) === null) localStorage.setItem(key, 'skipped');
    }, ONBOARDING_STATUS_KEY);
  }
  const folder = options.folder ? join(options.folder, '/') : BUILD;
  if (!existsSync(join(folder, 'index.html'))) throw new Error(`no page build in ${folder}; run npm run build`);
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(decodeURIComponent(new URL(route.request().url()).pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(folder, path);
    if (!file.startsWith(folder) || !existsSync(file) || statSync(file).isDirectory()) file = join(folder, 'index.html');
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
}

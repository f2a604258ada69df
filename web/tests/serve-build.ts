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

export async function serveBuild(page: Page): Promise<void> {
  if (!existsSync(join(BUILD, 'index.html'))) throw new Error(`no page build in ${BUILD}; run npm run build`);
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(decodeURIComponent(new URL(route.request().url()).pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(BUILD, path);
    if (!file.startsWith(BUILD) || !existsSync(file) || statSync(file).isDirectory()) file = join(BUILD, 'index.html');
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
}

// Builds the preview harness page (or another page beside the markdown components, named by its
// folder) with the page's own Svelte set-up into a temporary folder.
import { svelte, vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';

const HARNESS = new URL('.', import.meta.url).pathname;
const LIB = new URL('../../src/lib', import.meta.url).pathname;

/**
 * The folder holding the built harness (index.html and its assets); `root` picks another harness
 * page. `minify: false` keeps function names readable in a profile.
 */
export async function buildPreviewHarness(root: string = HARNESS, { minify = true } = {}): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), 'quorvel-preview-'));
  await build({
    root,
    configFile: false,
    logLevel: 'warn',
    base: './',
    plugins: [svelte({ preprocess: vitePreprocess() })],
    resolve: { alias: { $lib: LIB } },
    build: { outDir, emptyOutDir: true, minify }
  });
  return outDir;
}

// Speed of the notes pad's markdown where the app renders it: in a real browser (Debian's
// Chromium), building the DOM. This is the deciding figure for the goal "at least as fast as
// markdown-it"; the server-renderer benchmark (bench:markdown) also times writing Svelte's
// hydration comments into a string, which the app never does.
//
// For a note page of 5,000 and of 50,000 lines, interleaved run by run: the preview component
// mounted in both variants (parse, ink and date highlighting, every element built), against
// markdown-it rendering the same text and the result assigned to innerHTML (its parse plus the
// browser's HTML parser building the elements). Each is timed until the elements are in the
// document and until the next frame has been painted (style, layout and paint included). Prints
// the medians, markdown-it / ours (above 1: ours is faster) and ours per 1,000 lines, which
// should stay about the same from the small page to the large one.
//
// Run: npm run bench:markdown:browser (NODE_ENV=production, so the benchmark page is built as the
// app's build is: without it Svelte's development build, with its extra checks, would be timed);
// add -- --profile to print where the script time of the 5,000-line runs goes (self time by function).
import { rmSync, readFileSync, existsSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { launchChromium } from '../../../tests/chromium';
import { buildPreviewHarness } from '../../../tests/preview-harness/build';
import type { BenchSide, BenchTiming } from './browser-bench/main';
import { median, notePage } from './bench-note';

const ORIGIN = 'http://quorvel.test';

// Self time by function, the top 20, from a CDP profile.
function printProfile(profile: { nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number } }[]; samples?: number[]; timeDeltas?: number[] }): void {
  const self = new Map<string, number>();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  (profile.samples ?? []).forEach((id, index) => {
    const frame = byId.get(id)!.callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas?.[index] ?? 0) / 1000);
  });
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 20)) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${key}`);
}
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const SIDES: BenchSide[] = ['default', 'scribble', 'markdown-it'];
const profiling = process.argv.includes('--profile');

if (process.env.NODE_ENV !== 'production') console.warn('NODE_ENV is not production: the page is built with Svelte\'s development checks');
const built = await buildPreviewHarness(new URL('./browser-bench/', import.meta.url).pathname, { minify: !process.argv.includes('--profile') });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  await page.route(`${ORIGIN}/**`, (route) => {
    let file = join(built, normalize(new URL(route.request().url()).pathname));
    if (!file.startsWith(built) || !existsSync(file) || statSync(file).isDirectory()) file = join(built, 'index.html');
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => '__build' in window);

  const ms = (value: number) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
  console.log('Chromium, DOM built (until the next frame painted); median of the runs');
  console.log('lines    ours (default)        ours (scribble)       markdown-it           markdown-it / ours (default, scribble)   ours per 1,000 lines');
  for (const [lines, runs] of [[5_000, 9], [50_000, 3]] as const) {
    const cdp = profiling && lines === 5_000 ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const source = notePage(lines);
    await page.evaluate((text) => Object.assign(window, { __source: text }), source);
    const samples = new Map<BenchSide, BenchTiming[]>(SIDES.map((side) => [side, []]));
    // One warm-up round, then rounds whose order rotates so no side always runs first.
    for (let round = -1; round < runs; round += 1) {
      for (let step = 0; step < SIDES.length; step += 1) {
        const side = SIDES[(Math.max(round, 0) + step) % SIDES.length];
        const timing = await page.evaluate(
          (kind) => (window as unknown as { __build: (s: string, k: string) => Promise<BenchTiming>; __source: string }).__build((window as unknown as { __source: string }).__source, kind),
          side
        );
        if (round >= 0) samples.get(side)!.push(timing);
      }
    }
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    const built = (side: BenchSide) => median(samples.get(side)!.map((timing) => timing.built));
    const painted = (side: BenchSide) => median(samples.get(side)!.map((timing) => timing.painted));
    const both = (side: BenchSide) => `${ms(built(side))} (${ms(painted(side))})`;
    const ratio = (theirs: number, ours: number) => (theirs / ours).toFixed(2);
    console.log(
      `${String(lines).padEnd(8)} ${both('default').padEnd(21)} ${both('scribble').padEnd(21)} ${both('markdown-it').padEnd(21)} ` +
        `${`${ratio(built('markdown-it'), built('default'))}, ${ratio(built('markdown-it'), built('scribble'))} ` +
          `(${ratio(painted('markdown-it'), painted('default'))}, ${ratio(painted('markdown-it'), painted('scribble'))})`.padEnd(40)} ` +
        `${ms((built('default') / lines) * 1000)} (${ms((painted('default') / lines) * 1000)})`
    );
    console.log(`         elements: ${SIDES.map((side) => `${side} ${samples.get(side)![0].elements}`).join(', ')}`);
  }
} finally {
  await browser.close();
  rmSync(built, { recursive: true, force: true });
}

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
// the medians (and the 10th to 90th percentiles), markdown-it / ours (above 1: ours is faster) and
// ours per 1,000 lines, which should stay about the same from the small page to the large one.
//
// Both sides build into the same container under the same page stylesheet, after a warm-up run
// of each; their runs are interleaved. Run: npm run bench:markdown:browser (NODE_ENV=production,
// so the benchmark page is built as the app's build is: without it Svelte's development build,
// with its extra checks, would be timed). Where the time goes, for the 5,000-line page and each
// side on its own after the timed runs: add -- --profile (script self time by function) or
// -- --trace (the renderer main thread's steps: script, style, layout, paint).
import { rmSync, readFileSync, existsSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import type { Page } from 'playwright-core';
import { launchChromium, printProfile, startProfile } from '../../../tests/chromium';
import { percentile } from '../../../tests/keystroke-probe';
import { buildPreviewHarness } from '../../../tests/preview-harness/build';
import type { BenchSide, BenchTiming } from './browser-bench/main';
import { median, notePage } from './bench-note';

const ORIGIN = 'http://quorvel.test';
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };
const SIDES: BenchSide[] = ['default', 'scribble', 'markdown-it'];
const profiling = process.argv.includes('--profile');
const tracing = process.argv.includes('--trace');
/** Runs of each side in the breakdown of --profile and --trace. */
const BREAKDOWN_RUNS = 5;

type TraceEvent = { name: string; ph: string; dur?: number; tid: number; pid: number; args?: { name?: string } };

function buildOnce(page: Page, side: BenchSide): Promise<BenchTiming> {
  return page.evaluate(
    (kind) => (window as unknown as { __build: (s: string, k: string) => Promise<BenchTiming>; __source: string }).__build((window as unknown as { __source: string }).__source, kind),
    side
  );
}

// The renderer main thread's steps over `runs` builds of one side, total time per step per build
// (nested steps are counted in their parents too: FunctionCall holds the script, UpdateLayoutTree
// is style recalc, Layout, PrePaint and Paint the rest of the frame).
async function printTrace(page: Page, side: BenchSide, runs: number): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...(value as unknown as TraceEvent[])));
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,blink,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  for (let run = 0; run < runs; run += 1) await buildOnce(page, side);
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await done;
  await cdp.detach();
  const main = events.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
  const total = new Map<string, number>();
  for (const event of events) {
    if (!main || event.pid !== main.pid || event.tid !== main.tid || event.ph !== 'X' || !event.dur) continue;
    total.set(event.name, (total.get(event.name) ?? 0) + event.dur / 1000);
  }
  for (const [name, ms] of [...total].sort((a, b) => b[1] - a[1]).slice(0, 14)) console.log(`    ${(ms / runs).toFixed(1).padStart(8)} ms a build  ${name}`);
}

if (process.env.NODE_ENV !== 'production') console.warn('NODE_ENV is not production: the page is built with Svelte\'s development checks');
// Unminified under --profile, so the profile names functions.
const built = await buildPreviewHarness(new URL('./browser-bench/', import.meta.url).pathname, { minify: !profiling });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  await page.route(`${ORIGIN}/**`, (route) => {
    let file = join(built, normalize(new URL(route.request().url()).pathname));
    if (!file.startsWith(built) || !existsSync(file) || statSync(file).isDirectory()) {
      if (extname(file) !== '' && extname(file) !== '.html') return route.fulfill({ status: 404 });
      file = join(built, 'index.html');
    }
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => '__build' in window);
  await page.evaluate(() => (window as unknown as { __fontsLoaded: () => Promise<void> }).__fontsLoaded());

  const ms = (value: number) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
  console.log('Chromium, DOM built (until the next frame painted); median of the runs');
  console.log('lines    ours (default)        ours (scribble)       markdown-it           markdown-it / ours (default, scribble)   ours per 1,000 lines');
  for (const [lines, runs] of [[5_000, 15], [50_000, 5]] as const) {
    const source = notePage(lines);
    await page.evaluate((text) => Object.assign(window, { __source: text }), source);
    const samples = new Map<BenchSide, BenchTiming[]>(SIDES.map((side) => [side, []]));
    // One warm-up round, then rounds whose order rotates so no side always runs first.
    for (let round = -1; round < runs; round += 1) {
      for (let step = 0; step < SIDES.length; step += 1) {
        const side = SIDES[(Math.max(round, 0) + step) % SIDES.length];
        const timing = await buildOnce(page, side);
        if (round >= 0) samples.get(side)!.push(timing);
      }
    }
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
    const spread = (side: BenchSide, key: 'built' | 'painted') => {
      const sorted = samples.get(side)!.map((timing) => timing[key]).sort((a, b) => a - b);
      return `${percentile(sorted, 10).toFixed(0)}–${percentile(sorted, 90).toFixed(0)}`;
    };
    console.log(`         p10–p90 ms: ${SIDES.map((side) => `${side} ${spread(side, 'built')} (${spread(side, 'painted')})`).join(', ')}`);
    console.log(`         elements: ${SIDES.map((side) => `${side} ${samples.get(side)![0].elements}`).join(', ')}`);
  }

  if (profiling || tracing) {
    await page.evaluate((text) => Object.assign(window, { __source: text }), notePage(5_000));
    for (const side of SIDES) {
      console.log(`5000 lines, ${side}, ${BREAKDOWN_RUNS} builds:`);
      if (tracing) await printTrace(page, side, BREAKDOWN_RUNS);
      if (profiling) {
        const cdp = await page.context().newCDPSession(page);
        await startProfile(cdp);
        for (let run = 0; run < BREAKDOWN_RUNS; run += 1) await buildOnce(page, side);
        await printProfile(cdp);
        await cdp.detach();
      }
    }
  }
} finally {
  await browser.close();
  rmSync(built, { recursive: true, force: true });
}

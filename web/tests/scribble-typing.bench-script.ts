// Benchmark (prints figures, asserts nothing): in Debian's Chromium, the time from a keystroke in the
// middle of a 5,000-line notes page to the next painted frame, over 200 keystrokes. Goal: the 95th
// percentile under 16 ms. Printed as measured and as the page's own work (without the idle wait
// for the next frame to begin), beside, in the same run and in alternating rounds:
//  - the pad with a short page (40 lines): what a keystroke costs the pad with nothing long;
//  - a lone text area holding the same 5,000 lines, with the same size and type and nothing of
//    ours: what the browser alone costs a keystroke in a text this long (the floor).
// The pointer rests over the middle of the text area, as a typist's usually does (the browser
// hit-tests under it after each layout); --pointer-outside rests it on the window's corner instead.
// Run from web/: npm run bench:scribble (builds the page first). Options (after --): --hide-layer
// (adds the long pad with its rendered layer not drawn: its layout and paint left out, its script
// work kept), --against DIR (adds the long pad from another page build, e.g. main's, for an
// alternating comparison of two builds), --only long,short,plain,hidden,against (some variants), --profile
// (script self time by function) or --trace (the renderer's own steps: style, layout, paint… best
// with --only).
import { resolve as resolvePath } from 'node:path';
import type { Browser, BrowserContext, CDPSession, Page } from 'playwright-core';
import { launchChromium, printProfile, setInboxNote, startProfile, waitForBoard } from './chromium';
import { figures, installKeystrokeProbe, percentile, takeKeySamples, waitRandomPointOfFrame, type KeySample } from './keystroke-probe';
import { ORIGIN, serveBuild } from './serve-build';

const LINES = 5000;
const SHORT_LINES = 40;
const KEYSTROKES = 200;
const ROUNDS = 4;
const WARM_UP = 5; // a round's first keystrokes, not counted
const option = (name: string) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
};
const PROFILE = process.argv.includes('--profile');
const TRACE = process.argv.includes('--trace');
const POINTER_OUTSIDE = process.argv.includes('--pointer-outside');

function note(lines: number): string {
  return Array.from({ length: lines }, (_, i) => {
    if (i % 60 === 0) return `## Section ${i / 60}`;
    if (i % 60 === 10) return '| item | qty | note |';
    if (i % 60 === 11) return '|---|---|---|';
    if (i % 60 === 12) return `| thing ${i} | ${i % 9} | **bold** |`;
    if (i % 7 === 0) return `- item **${i}** with ==mark== and \`code\` #ember`;
    return `line ${i}: call Sam tomorrow about the ${i}th thing`;
  }).join('\n');
}

type VariantName = 'long' | 'short' | 'plain' | 'hidden' | 'against';
const AGAINST = option('--against');

interface Variant {
  name: VariantName;
  label: string;
  context: BrowserContext;
  page: Page;
  cdp: CDPSession | null;
  samples: KeySample[];
}

const LABELS: Record<VariantName, string> = {
  long: `the pad, ${LINES.toLocaleString('en')} lines`,
  short: `the pad, ${SHORT_LINES} lines`,
  plain: `a lone text area, ${LINES.toLocaleString('en')} lines (the browser's floor)`,
  hidden: `the pad, ${LINES.toLocaleString('en')} lines, rendered layer not drawn`,
  against: `the pad, ${LINES.toLocaleString('en')} lines, built in ${AGAINST}`
};

/** The pad (or the lone text area) in its own window, the caret in the middle line, the pointer placed. */
async function openVariant(browser: Browser, name: VariantName): Promise<Variant> {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000)));
  await serveBuild(page, { folder: name === 'against' ? resolvePath(AGAINST!) : undefined });
  await page.goto(`${ORIGIN}/`);
  await waitForBoard(page);
  const lines = name === 'short' ? SHORT_LINES : LINES;
  const text = note(lines);
  await setInboxNote(page, text);
  await page.getByRole('button', { name: 'Scribble', exact: true }).click();
  await page.locator('.scribble__textarea').waitFor();
  const middle = text.split('\n').slice(0, lines / 2).join('\n').length;
  await page.evaluate((at) => {
    const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
    area.focus();
    area.setSelectionRange(at, at);
    area.scrollTop = (area.scrollHeight - area.clientHeight) / 2;
  }, middle);
  await page.waitForTimeout(500);
  if (name === 'hidden') await page.evaluate(() => document.querySelector<HTMLElement>('.scribble__layer')!.style.setProperty('display', 'none'));
  if (name === 'plain') {
    await page.evaluate((at) => {
      const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
      const { width, height, font, lineHeight, padding, whiteSpace } = getComputedStyle(area);
      const plain = document.createElement('textarea');
      Object.assign(plain.style, { width, height, font, lineHeight, padding, whiteSpace, boxSizing: 'border-box', border: '0' });
      plain.value = area.value;
      document.body.replaceChildren(plain);
      plain.focus();
      plain.setSelectionRange(at, at);
      plain.scrollTop = (plain.scrollHeight - plain.clientHeight) / 2;
    }, middle);
    await page.waitForTimeout(500);
  }
  const box = await page.evaluate(() => {
    const rect = document.activeElement!.getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  });
  await page.mouse.move(POINTER_OUTSIDE ? 1 : box.x, POINTER_OUTSIDE ? 1 : box.y);
  await installKeystrokeProbe(page);
  const cdp = PROFILE ? await context.newCDPSession(page) : null;
  return { name, label: LABELS[name], context, page, cdp, samples: [] };
}

const KEYS = 'the quick brown fox jumps over the lazy dog ';

async function typeRound(variant: Variant, round: number): Promise<void> {
  const count = KEYSTROKES / ROUNDS;
  for (let i = 0; i < WARM_UP + count; i += 1) {
    const key = KEYS[(round * (WARM_UP + count) + i) % KEYS.length];
    await variant.page.keyboard.press(key === ' ' ? 'Space' : key);
    await waitRandomPointOfFrame(variant.page);
  }
  variant.samples.push(...(await takeKeySamples(variant.page)).slice(WARM_UP));
}

interface TraceEvent {
  name: string;
  ph: string;
  dur?: number;
  tid: number;
  pid: number;
  args?: { name?: string };
}

/** Total time per step on the busiest renderer main thread, per keystroke typed. */
function printTrace(events: TraceEvent[], keystrokes: number): void {
  const mains = events.filter((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
  const totals = mains.map((main) => {
    const total = new Map<string, number>();
    for (const event of events) {
      if (event.pid !== main.pid || event.tid !== main.tid || event.ph !== 'X' || !event.dur) continue;
      total.set(event.name, (total.get(event.name) ?? 0) + event.dur / 1000);
    }
    return total;
  });
  const busiest = totals.sort((a, b) => (b.get('RunTask') ?? 0) - (a.get('RunTask') ?? 0))[0] ?? new Map<string, number>();
  console.log('the renderer\'s steps (busiest renderer):');
  for (const [name, ms] of [...busiest].sort((a, b) => b[1] - a[1]).slice(0, 24)) {
    console.log(`  ${(ms / keystrokes).toFixed(2).padStart(8)} ms a keystroke  ${name}`);
  }
}

/** The write after the save pause: the main thread's longest task once typing has stopped. */
function longestTaskAfterTyping(page: Page): Promise<number> {
  return page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        let longest = 0;
        const observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
        });
        observer.observe({ type: 'longtask' });
        setTimeout(() => (observer.disconnect(), resolve(longest)), 1500);
      })
  );
}

async function main(): Promise<void> {
  const browser = await launchChromium();
  try {
    const only = option('--only')?.split(',') as VariantName[] | undefined;
    const names: VariantName[] = only
      ? only
      : ['long', ...(AGAINST ? (['against'] as const) : []), 'short', 'plain', ...(process.argv.includes('--hide-layer') ? (['hidden'] as const) : [])];
    const variants: Variant[] = [];
    for (const name of names) variants.push(await openVariant(browser, name));

    let tracing: CDPSession | null = null;
    const traceEvents: TraceEvent[] = [];
    if (TRACE) {
      tracing = await variants[0].context.newCDPSession(variants[0].page);
      tracing.on('Tracing.dataCollected', ({ value }) => traceEvents.push(...(value as unknown as TraceEvent[])));
      await tracing.send('Tracing.start', { categories: 'devtools.timeline,blink,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
    }
    for (const variant of variants) await startProfile(variant.cdp);
    // Rounds alternate between the variants, so a change in the machine's load falls on all of them alike.
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const variant of variants) await typeRound(variant, round);
    }
    for (const variant of variants) {
      if (!variant.cdp) continue;
      console.log(`script self time, ${variant.label}:`);
      await printProfile(variant.cdp);
    }
    if (tracing) {
      const done = new Promise((resolve) => tracing.once('Tracing.tracingComplete', resolve));
      await tracing.send('Tracing.end');
      await done;
      printTrace(traceEvents, variants.length * ROUNDS * (WARM_UP + KEYSTROKES / ROUNDS));
    }

    console.log(
      `keystroke in the middle line -> next painted frame, ${KEYSTROKES} keystrokes each in ${ROUNDS} alternating rounds; ` +
        `pointer ${POINTER_OUTSIDE ? "on the window's corner" : 'over the middle of the text area'}`
    );
    const p95 = (variant: Variant, key: keyof KeySample) => percentile(variant.samples.map((sample) => sample[key]).sort((a, b) => a - b), 95);
    for (const variant of variants) {
      console.log(`${variant.label}`);
      console.log(`  -> next painted frame:            ${figures(variant.samples.map((sample) => sample.latency))}`);
      console.log(`  the page's work (no frame wait):  ${figures(variant.samples.map((sample) => sample.work))}`);
    }
    const long = variants.find((variant) => variant.name === 'long');
    const plain = variants.find((variant) => variant.name === 'plain');
    if (long) {
      for (const key of ['latency', 'work'] as const) {
        console.log(
          `goal p95 < 16 ms, ${key === 'latency' ? 'to the painted frame' : "the page's work"}: p95 / goal = ${(p95(long, key) / 16).toFixed(2)}` +
            (plain ? `; the lone text area's ${(p95(plain, key) / 16).toFixed(2)}` : '')
        );
      }
      const saveTask = await longestTaskAfterTyping(long.page);
      console.log(`after the save pause: longest task ${saveTask.toFixed(1)} ms (0: none over 50 ms)`);
    }
    for (const variant of variants) await variant.context.close();
  } finally {
    await browser.close();
  }
}

await main();

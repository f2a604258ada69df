// Benchmark (prints figures, asserts nothing): in Debian's Chromium, the time from a keystroke in the
// middle of a 5,000-line notes page to the next painted frame, over 200 keystrokes. Goal: the 95th
// percentile under 16 ms. Run from web/: npm run bench:scribble (builds the page first; add
// -- --hide-layer, -- --plain-textarea, -- --profile (script self time) or -- --trace (the renderer's own steps: style,
// layout, paint…) to split the cost).
import type { Page } from 'playwright-core';
import { launchChromium, printProfile, startProfile, waitForBoard } from './chromium';
import { ORIGIN, serveBuild } from './serve-build';

const LINES = 5000;
const KEYSTROKES = 200;
const WARM_UP = 20;

function note(): string {
  return Array.from({ length: LINES }, (_, i) => {
    if (i % 60 === 0) return `## Section ${i / 60}`;
    if (i % 60 === 10) return '| item | qty | note |';
    if (i % 60 === 11) return '|---|---|---|';
    if (i % 60 === 12) return `| thing ${i} | ${i % 9} | **bold** |`;
    if (i % 7 === 0) return `- item **${i}** with ==mark== and \`code\` #ember`;
    return `line ${i}: call Sam tomorrow about the ${i}th thing`;
  }).join('\n');
}

// Installs the probe: each keydown on the editor records the time from the event to the end of the
// frame that follows it (a task posted from the frame's callback runs once that frame is painted).
async function installProbe(page: Page): Promise<void> {
  await page.evaluate(() => {
    const samples: number[] = [];
    (window as unknown as { __samples: number[] }).__samples = samples;
    document.querySelector('.scribble__textarea')!.addEventListener(
      'keydown',
      (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => samples.push(performance.now() - start);
          channel.port2.postMessage(null);
        });
      },
      { capture: true }
    );
  });
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function main(): Promise<void> {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
    const page = await context.newPage();
    await page.addInitScript(() => localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000)));
    await serveBuild(page);
    await page.goto(`${ORIGIN}/`);
    await waitForBoard(page);
    const text = note();
    await page.evaluate(async (value) => {
      const hooks = window.__QUORVEL_TEST_HOOKS__!.scribble!;
      await hooks.loaded();
      hooks.setPageText('inbox', value);
    }, text);
    await page.getByRole('button', { name: 'Scribble', exact: true }).click();
    await page.locator('.scribble__textarea').waitFor();
    const middle = text.split('\n').slice(0, LINES / 2).join('\n').length;
    await page.evaluate((at) => {
      const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
      area.focus();
      area.setSelectionRange(at, at);
      area.scrollTop = area.scrollHeight / 2;
    }, middle);
    await page.waitForTimeout(500);
    // With --hide-layer the rendered layer is not drawn: the figures then leave out its layout and
    // paint (its script work stays), which tells the two costs apart.
    if (process.argv.includes('--hide-layer')) await page.evaluate(() => document.querySelector<HTMLElement>('.scribble__layer')!.style.setProperty('display', 'none'));
    // With --plain-textarea the page is replaced by a lone text area of the same text, size and type:
    // what the browser alone costs a keystroke in a text this long.
    if (process.argv.includes('--plain-textarea')) {
      await page.evaluate((at) => {
        const area = document.querySelector<HTMLTextAreaElement>('.scribble__textarea')!;
        const { width, height, font, lineHeight, padding, whiteSpace } = getComputedStyle(area);
        const plain = document.createElement('textarea');
        plain.className = 'scribble__textarea';
        Object.assign(plain.style, { width, height, font, lineHeight, padding, whiteSpace, boxSizing: 'border-box', border: '0' });
        plain.value = area.value;
        document.body.replaceChildren(plain);
        plain.focus();
        plain.setSelectionRange(at, at);
        plain.scrollTop = plain.scrollHeight / 2;
      }, middle);
      await page.waitForTimeout(500);
    }
    await installProbe(page);
    const profiling = process.argv.includes('--profile');
    const cdp = profiling ? await context.newCDPSession(page) : null;
    await startProfile(cdp);
    // With --trace: the renderer main thread's steps over the keystrokes, total time per step.
    const tracing = process.argv.includes('--trace') ? await context.newCDPSession(page) : null;
    const traceEvents: { name: string; ph: string; dur?: number; tid: number; pid: number; args?: { name?: string } }[] = [];
    if (tracing) {
      tracing.on('Tracing.dataCollected', ({ value }) => traceEvents.push(...(value as unknown as typeof traceEvents)));
      await tracing.send('Tracing.start', { categories: 'devtools.timeline,blink,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
    }
    const keys = 'the quick brown fox jumps over the lazy dog ';
    for (let i = 0; i < WARM_UP + KEYSTROKES; i += 1) {
      await page.keyboard.press(keys[i % keys.length] === ' ' ? 'Space' : keys[i % keys.length]);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    }
    await printProfile(cdp); // self time by function: where a keystroke's work goes
    if (tracing) {
      const done = new Promise((resolve) => tracing.once('Tracing.tracingComplete', resolve));
      await tracing.send('Tracing.end');
      await done;
      const main = traceEvents.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
      const total = new Map<string, number>();
      for (const event of traceEvents) {
        if (!main || event.pid !== main.pid || event.tid !== main.tid || event.ph !== 'X' || !event.dur) continue;
        total.set(event.name, (total.get(event.name) ?? 0) + event.dur / 1000);
      }
      const per = WARM_UP + KEYSTROKES;
      for (const [name, ms] of [...total].sort((a, b) => b[1] - a[1]).slice(0, 18)) {
        console.log(`  ${(ms / per).toFixed(2).padStart(8)} ms a keystroke  ${name}`);
      }
    }
    // The write after the save pause: the main thread's longest task once typing has stopped.
    const saveTask = await page.evaluate(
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
    const samples = (await page.evaluate(() => (window as unknown as { __samples: number[] }).__samples)).slice(WARM_UP);
    const sorted = [...samples].sort((a, b) => a - b);
    const median = percentile(sorted, 50);
    const p95 = percentile(sorted, 95);
    console.log(`scribble pad, ${LINES} lines, keystroke in the middle -> next painted frame (${sorted.length} keystrokes)`);
    console.log(`  median ${median.toFixed(2)} ms   p95 ${p95.toFixed(2)} ms   max ${sorted[sorted.length - 1].toFixed(2)} ms`);
    console.log(`  goal p95 < 16 ms: ratio ${(p95 / 16).toFixed(2)}`);
    console.log(`  after the save pause: longest task ${saveTask.toFixed(1)} ms (0: none over 50 ms)`);
    await context.close();
  } finally {
    await browser.close();
  }
}

await main();

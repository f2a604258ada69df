// The page's side of the hosted-sync benchmark, for tests/backend/speed-floor.mjs:
//
//   npm run build:test && QUORVEL_BENCH_PAGE=tests/sync-speed.bench-page.mjs node tests/backend/speed-floor.mjs
//
// In Chromium, on the test build pointed at the local backend: a fresh device signs in to the
// seeded account (10,000 tasks, a 5,000-line workspace) — time from pressing "Sign in" to the
// first frame that shows the complete list and has the account's notes; and 1,000 task changes
// queued while signed out are sent — time from "Sync now" to an empty queue. Each figure comes with the longest gap
// between animation frames seen meanwhile (the page's responsiveness; the goal is under 100 ms).
// With QUORVEL_BENCH_PROFILE=file.cpuprofile the first sign-in is also profiled (Chromium's CPU
// profile, which its developer tools open) and its longest functions by self time are printed;
// with QUORVEL_BENCH_TRACE=file.json it is traced, and its requests and long tasks are printed.
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { basename, extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const ORIGIN = 'http://quorvel.test';
// QUORVEL_BENCH_BUILD=folder times another test build of the page (an older one, to compare);
// several folders (separated by commas) are timed in turn, run by run, against the same backend and
// account, so a busy machine weighs on each alike, and each figure is given per folder.
const BUILDS = process.env.QUORVEL_BENCH_BUILD
  ? process.env.QUORVEL_BENCH_BUILD.split(',').map((folder) => `${resolve(folder)}/`)
  : [new URL('../build-test/', import.meta.url).pathname];
const distinctNames = new Set(BUILDS.map((build) => basename(build))).size === BUILDS.length;
const buildName = (build) => (BUILDS.length === 1 ? '' : ` [${distinctNames ? basename(build) : build}]`);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.woff2': 'font/woff2' };
// The test origin counts as public to Chromium, which keeps it from loopback addresses otherwise.
const LOCAL_NETWORK_CHECKS = 'BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,LocalNetworkAccessChecks';

// The backend's address as a test build may reach it (its policy admits `localhost` only).
const pageBackendUrl = (url) => url.replace('//127.0.0.1:', '//localhost:');

async function openDevice(browser, backend, build = BUILDS[0]) {
  const context = await browser.newContext({ viewport: { width: 420, height: 720 }, locale: 'en-US' });
  await context.addInitScript((config) => {
    localStorage.setItem('quorvel:test-backend', config);
    localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));
    // Past the first-start welcome card, which would cover the account button.
    localStorage.setItem('quorvel.onboarding_v2_status', 'skipped');
  }, JSON.stringify({ url: pageBackendUrl(backend.url), anonKey: backend.anonKey }));
  const page = await context.newPage();
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(decodeURIComponent(new URL(route.request().url()).pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(build, path);
    if (!file.startsWith(build) || !existsSync(file) || statSync(file).isDirectory()) file = join(build, 'index.html');
    return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
  });
  await page.goto(`${ORIGIN}/`);
  await page.getByRole('combobox', { name: 'Add a new task' }).waitFor();
  await page.waitForFunction(() => window.__QUORVEL_TEST_HOOKS__ !== undefined);
  return { context, page };
}

// Records the longest gap between animation frames from now until `stopFrameWatch`.
const startFrameWatch = (page) =>
  page.evaluate(() => {
    const watch = { longest: 0, last: performance.now(), on: true };
    window.__frameWatch = watch;
    const step = (now) => {
      watch.longest = Math.max(watch.longest, now - watch.last);
      watch.last = now;
      if (watch.on) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
const stopFrameWatch = (page) =>
  page.evaluate(() => {
    window.__frameWatch.on = false;
    return window.__frameWatch.longest;
  });

/**
 * Watches, frame by frame, for the first frame that shows the complete list: section counts adding
 * up to `count`, the first section's cards drawn and the account's notes in the page. Times run from
 * the click on "Sign in" (the event's time stamp) to the start of that frame; the reply to the
 * sign-in request is timed too, so the list's own part can be told from the sign-in's.
 */
const startListWatch = (page, count) =>
  page.evaluate((count) => {
    const watch = { clicked: null, signedIn: null, complete: null };
    window.__listWatch = watch;
    document.addEventListener(
      'click',
      (event) => {
        if (watch.clicked === null && event.target instanceof Element && event.target.closest('button')?.textContent?.trim() === 'Sign in') {
          watch.clicked = event.timeStamp;
        }
      },
      true
    );
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (watch.signedIn === null && entry.name.includes('/auth/v1/token')) watch.signedIn = entry.responseEnd;
      }
    }).observe({ type: 'resource' });
    const shown = () => {
      let total = 0;
      for (const counted of document.querySelectorAll('.task-section__count')) total += Number(counted.textContent.replace(/\D/g, ''));
      if (total !== count) return false;
      if (!document.querySelector('.task-section .task-list__item')) return false;
      return window.__QUORVEL_TEST_HOOKS__.scribble.getWorkspace().pages.length > 1;
    };
    const step = (now) => {
      if (watch.clicked !== null && shown()) watch.complete = performance.now();
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }, count);

async function startProfile(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  return cdp;
}

async function stopProfile(cdp, file) {
  const { profile } = await cdp.send('Profiler.stop');
  writeFileSync(file, JSON.stringify(profile));
  const self = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  console.log(`Profile of the first sign-in in ${file}; most self time:`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${key}`);
}

/** Starts a Chromium trace of the page's main thread and its requests. */
async function startTrace(page) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  await cdp.send('Tracing.start', {
    categories: 'devtools.timeline,disabled-by-default-devtools.timeline,toplevel,blink.user_timing,v8.execute',
    transferMode: 'ReportEvents'
  });
  return { cdp, events };
}

/**
 * Stops the trace, writes it (Chromium's developer tools open it) and prints a time line from the
 * click on "Sign in": each request to the backend (sent, finished) and each task of the page's
 * main thread over 16 ms with what it spent its time on.
 */
async function stopTrace({ cdp, events }, file, watch) {
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await done;
  writeFileSync(file, JSON.stringify({ traceEvents: events }));
  const main = events.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain' && events.some((other) => other.pid === event.pid && other.name === 'ResourceSendRequest'));
  if (!main) return;
  const onMain = events.filter((event) => event.pid === main.pid && event.tid === main.tid);
  // The click's trace time: the first input event dispatched after the watch saw it.
  const click = onMain.find((event) => event.name === 'EventDispatch' && event.args?.data?.type === 'click' && event.dur !== undefined);
  const zero = click ? click.ts : onMain[0].ts;
  const at = (ts) => ((ts - zero) / 1000).toFixed(0).padStart(6);
  const lines = [];
  const sent = new Map();
  for (const event of events.filter((event) => event.pid === main.pid)) {
    const data = event.args?.data;
    if (event.name === 'ResourceSendRequest') sent.set(data.requestId, { ts: event.ts, url: data.url });
    if (event.name === 'ResourceFinish' && sent.has(data.requestId)) {
      const request = sent.get(data.requestId);
      const url = new URL(request.url);
      lines.push([request.ts, `${at(request.ts)} → ${at(event.ts)} ms  ${url.pathname}${url.search.slice(0, 60)} (${data.encodedDataLength ?? '?'} B)`]);
    }
  }
  for (const task of onMain.filter((event) => event.name === 'RunTask' && event.dur > 16_000 && event.ts >= zero)) {
    const inside = onMain.filter((event) => event.ts >= task.ts && event.ts < task.ts + task.dur && event.dur && event !== task);
    const spent = new Map();
    for (const event of inside) {
      const name = event.name === 'FunctionCall' ? `js ${(event.args?.data?.functionName || '?')}` : event.name;
      if (['EventDispatch', 'FunctionCall', 'TimerFire', 'FireAnimationFrame', 'Layout', 'UpdateLayoutTree', 'Paint', 'PrePaint', 'MinorGC', 'MajorGC', 'V8.GCScavenger', 'ParseHTML', 'RunMicrotasks', 'XHRReadyStateChange', 'ResourceReceivedData'].includes(event.name))
        spent.set(name, (spent.get(name) ?? 0) + event.dur / 1000);
    }
    const top = [...spent].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join(', ');
    lines.push([task.ts, `${at(task.ts)} ms  task of ${(task.dur / 1000).toFixed(0)} ms: ${top}`]);
  }
  console.log(`Trace of the first sign-in in ${file} (ms from the click; the list was complete at ${(watch.complete - watch.clicked).toFixed(0)}):`);
  for (const [, line] of lines.sort((a, b) => a[0] - b[0])) console.log(`  ${line}`);
}

async function openSignIn(page, email, password) {
  await page.locator('.titlebar__account').click();
  const panel = page.getByRole('dialog', { name: 'Sign in to Quorvel' });
  await panel.getByLabel('Email').fill(email);
  await panel.getByLabel('Password', { exact: true }).fill(password);
  return panel.getByRole('button', { name: 'Sign in' });
}

export async function measure({ backend, account, runs, only = null }) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', `--disable-features=${LOCAL_NETWORK_CHECKS}`]
  });
  const names = [
    'page: sign-in to complete list and notes',
    'page: of it, signed in to complete list',
    'page: longest frame gap during sign-in',
    'page: flush of 1,000 queued changes',
    'page: longest frame gap during the flush'
  ];
  const figures = Object.fromEntries(names.flatMap((name) => BUILDS.map((build) => [`${name}${buildName(build)}`, []])));
  const record = (name, build, ms) => figures[`${name}${buildName(build)}`].push(ms);
  try {
    const tasks = Number((await backend.sql('select count(*) as n from tasks where user_id = $1', [account.userId]))[0].n);
    for (let run = 0; run < (only === 'flush' ? 0 : Math.max(3, Math.ceil(runs / 3))); run += 1) {
      for (const build of BUILDS) {
        const { context, page } = await openDevice(browser, backend, build);
        const submit = await openSignIn(page, account.email, account.password);
        // Of the first build only, when several are timed.
        const first = run === 0 && build === BUILDS[0];
        const profile = first && process.env.QUORVEL_BENCH_PROFILE ? await startProfile(page) : null;
        const trace = first && process.env.QUORVEL_BENCH_TRACE ? await startTrace(page) : null;
        await startFrameWatch(page);
        await startListWatch(page, tasks);
        await submit.click();
        const watch = await (
          await page.waitForFunction(() => window.__listWatch.complete !== null && window.__listWatch, undefined, {
            timeout: 120_000,
            polling: 50
          })
        ).jsonValue();
        record('page: sign-in to complete list and notes', build, watch.complete - watch.clicked);
        record('page: of it, signed in to complete list', build, watch.complete - watch.signedIn);
        // Work the page puts off until after the list is shown still counts against its frames.
        await page.waitForTimeout(1000);
        record('page: longest frame gap during sign-in', build, await stopFrameWatch(page));
        if (profile) await stopProfile(profile, process.env.QUORVEL_BENCH_PROFILE);
        if (trace) await stopTrace(trace, process.env.QUORVEL_BENCH_TRACE, watch);
        await context.close();
      }
    }

    for (let run = 0; run < (only === 'read' ? 0 : Math.max(3, Math.ceil(runs / 3))); run += 1) {
      for (const build of BUILDS) {
        const { context, page } = await openDevice(browser, backend, build);
        // 1,000 changes made while signed out wait in the queue.
        await page.evaluate(async () => {
          for (let i = 0; i < 1000; i += 1) await window.__QUORVEL_TEST_HOOKS__.addTask(`Queued change ${i}`);
        });
        // Refused while signing in, so the queue is whole when the timed flush starts.
        await backend.setFault('rest:tasks:POST', { kind: 'status', status: 503 });
        await (await openSignIn(page, account.email, account.password)).click();
        await page.locator('.titlebar__account[aria-label="Manage sync account"]').waitFor({ timeout: 60_000 });
        await page.getByRole('button', { name: 'Open settings' }).click();
        const syncNow = page.getByRole('button', { name: 'Sync now' });
        await syncNow.scrollIntoViewIfNeeded();
        await page.waitForTimeout(2000); // the list read after signing in has settled
        await startFrameWatch(page);
        const started = Date.now();
        await backend.clearFaults();
        await syncNow.click();
        await page.waitForFunction(
          () => (JSON.parse(localStorage.getItem('quorvel:task-mutations.json') ?? '{}').mutations ?? [1]).length === 0,
          undefined,
          { timeout: 300_000, polling: 10 }
        );
        record('page: flush of 1,000 queued changes', build, Date.now() - started);
        record('page: longest frame gap during the flush', build, await stopFrameWatch(page));
        await context.close();
        await backend.sql("delete from tasks where user_id = $1 and title like 'Queued change %'", [account.userId]);
      }
    }
  } finally {
    await browser.close();
  }
  return figures;
}

// The page's side of the hosted-sync benchmark, for tests/backend/speed-floor.mjs:
//
//   npm run build:test && QUORVEL_BENCH_PAGE=tests/sync-speed.bench-page.mjs node tests/backend/speed-floor.mjs
//
// In Chromium, on the test build pointed at the local backend: a fresh device signs in to the
// seeded account (10,000 tasks, a 5,000-line workspace) — time from pressing "Sign in" to the
// complete list and the account's notes in the page; and 1,000 task changes queued while signed
// out are sent — time from "Sync now" to an empty queue. Each figure comes with the longest gap
// between animation frames seen meanwhile (the page's responsiveness; the goal is under 100 ms).
// With QUORVEL_BENCH_PROFILE=file.cpuprofile the first sign-in is also profiled (Chromium's CPU
// profile, which its developer tools open) and its longest functions by self time are printed.
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const ORIGIN = 'http://quorvel.test';
const BUILD = new URL('../build-test/', import.meta.url).pathname;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.woff2': 'font/woff2' };
// The test origin counts as public to Chromium, which keeps it from loopback addresses otherwise.
const LOCAL_NETWORK_CHECKS = 'BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,LocalNetworkAccessChecks';

// The backend's address as a test build may reach it (its policy admits `localhost` only).
const pageBackendUrl = (url) => url.replace('//127.0.0.1:', '//localhost:');

async function openDevice(browser, backend) {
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
    let file = join(BUILD, path);
    if (!file.startsWith(BUILD) || !existsSync(file) || statSync(file).isDirectory()) file = join(BUILD, 'index.html');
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

async function openSignIn(page, email, password) {
  await page.locator('.titlebar__account').click();
  const panel = page.getByRole('dialog', { name: 'Sign in to Quorvel' });
  await panel.getByLabel('Email').fill(email);
  await panel.getByLabel('Password', { exact: true }).fill(password);
  return panel.getByRole('button', { name: 'Sign in' });
}

export async function measure({ backend, account, runs }) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', `--disable-features=${LOCAL_NETWORK_CHECKS}`]
  });
  const figures = {
    'page: sign-in to complete list and notes': [],
    'page: longest frame gap during sign-in': [],
    'page: flush of 1,000 queued changes': [],
    'page: longest frame gap during the flush': []
  };
  try {
    const tasks = Number((await backend.sql('select count(*) as n from tasks where user_id = $1', [account.userId]))[0].n);
    for (let run = 0; run < Math.max(3, Math.ceil(runs / 3)); run += 1) {
      const { context, page } = await openDevice(browser, backend);
      const submit = await openSignIn(page, account.email, account.password);
      const profile = run === 0 && process.env.QUORVEL_BENCH_PROFILE ? await startProfile(page) : null;
      await startFrameWatch(page);
      const started = Date.now();
      await submit.click();
      await page.waitForFunction(
        (count) => {
          const hooks = window.__QUORVEL_TEST_HOOKS__;
          return hooks.getSnapshot().length === count && hooks.scribble.getWorkspace().pages.length > 1;
        },
        tasks,
        { timeout: 120_000, polling: 10 }
      );
      figures['page: sign-in to complete list and notes'].push(Date.now() - started);
      figures['page: longest frame gap during sign-in'].push(await stopFrameWatch(page));
      if (profile) await stopProfile(profile, process.env.QUORVEL_BENCH_PROFILE);
      await context.close();
    }

    for (let run = 0; run < Math.max(3, Math.ceil(runs / 3)); run += 1) {
      const { context, page } = await openDevice(browser, backend);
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
      figures['page: flush of 1,000 queued changes'].push(Date.now() - started);
      figures['page: longest frame gap during the flush'].push(await stopFrameWatch(page));
      await context.close();
      await backend.sql("delete from tasks where user_id = $1 and title like 'Queued change %'", [account.userId]);
    }
  } finally {
    await browser.close();
  }
  return figures;
}

// The first start in Chromium with a fresh profile: the welcome card, the five-step tour walked
// with the real mouse and keyboard (every coach mark and the card proven on screen by hit-testing
// at the smallest window sizes, what each step is about left uncovered, and no error thrown in the
// page), never an invitation to sign in from a build without a sync backend, and the demo scripts
// putting the user's own tasks and notes back.
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it, vi } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { boardSession, seed, seenToasts, snapshot, watchToasts, type BoardOptions } from './board-page';
import { expectOnScreen, expectUncovered, hitTest } from './hit-test';

vi.setConfig({ testTimeout: 120_000, hookTimeout: 60_000 });

const session = boardSession();
let page: Page;

const eventually = <T>(read: () => Promise<T> | T, timeout = 10_000) => expect.poll(read, { timeout });
const STATUS = 'quorvel.onboarding_v2_status';

const welcome = () => page.locator('[data-welcome-card]');
const offline = () => page.locator('[aria-labelledby="offline-title"]');
const coach = () => page.locator('[data-coach-mark]');
const coachTitle = () => coach().locator('h3').textContent({ timeout: 10_000 });
const status = () => page.evaluate((key) => localStorage.getItem(key), STATUS);

// Records, from before the page's first script, whether the welcome card and the offline notice
// were ever in the document, and whether ever both at once.
function recordOverlays(target: Page): Promise<void> {
  return target.addInitScript(() => {
    const seen = { welcome: false, offline: false, both: false };
    (window as unknown as { __overlays: typeof seen }).__overlays = seen;
    new MutationObserver(() => {
      const w = document.querySelector('[aria-labelledby="welcome-title"]') !== null;
      const o = document.querySelector('[aria-labelledby="offline-title"]') !== null;
      seen.welcome ||= w;
      seen.offline ||= o;
      seen.both ||= w && o;
    }).observe(document, { childList: true, subtree: true });
  });
}
const overlays = () => page.evaluate(() => (window as unknown as { __overlays: { welcome: boolean; offline: boolean; both: boolean } }).__overlays);

let pageErrors: string[] = [];

/** A fresh profile; every error the page throws from here on is kept in `pageErrors`. */
async function openFresh(options: BoardOptions = {}): Promise<void> {
  page = await session.open({ firstStart: true, snoozeOfflineNotice: false, ...options });
  const errors: string[] = [];
  pageErrors = errors;
  page.on('pageerror', (error) => errors.push(error.message));
}

const COACH = '[data-coach-mark]';

/** Proves the target is on screen, then clicks its centre with the real mouse (nothing scrolls). */
async function press(target: Locator): Promise<void> {
  await target.waitFor();
  // As a user would: scroll it into view within its own panel or card; the page never scrolls.
  await target.evaluate((element) => element.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
  expect(await page.evaluate(() => [scrollX, scrollY])).toEqual([0, 0]);
  await expectOnScreen(target);
  const box = (await target.boundingBox())!;
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

async function mouseDrag(from: Locator, to: Locator): Promise<void> {
  await to.evaluate((element) => element.scrollIntoView({ block: 'nearest' }));
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

/** The first element matching the selector wholly reachable by the pointer (not under the coach mark), as a user would pick. */
async function uncovered(selector: string): Promise<Locator> {
  const all = page.locator(selector);
  for (let index = 0; index < (await all.count()); index++) {
    const report = await hitTest(all.nth(index));
    if (report.inside && report.hits.every(Boolean)) return all.nth(index);
  }
  throw new Error(`no ${selector} wholly on screen`);
}

/** The coach mark shows this title, on screen, answering hit tests once its entrance has run. */
async function expectCoach(title: string, meta: string): Promise<void> {
  await eventually(() => coachTitle()).toBe(title);
  await page.waitForTimeout(250);
  await expectOnScreen(coach());
  await expect(coach().locator('.coach__meta').textContent()).resolves.toBe(meta);
}

describe('the first start', () => {
  it('shows the welcome card and stores "pending"; skipping it opens no offline notice in a build without sync', async () => {
    page = await session.open({ firstStart: true, snoozeOfflineNotice: false, viewport: { width: 420, height: 720 } });
    await recordOverlays(page);
    await page.reload();
    await welcome().waitFor();
    expect(await status()).toBe('pending');
    await press(page.getByRole('button', { name: 'Skip for now' }));
    await eventually(() => welcome().count()).toBe(0);
    expect(await status()).toBe('skipped');
    await page.waitForTimeout(800);
    expect(await overlays()).toEqual({ welcome: true, offline: false, both: false });
    await page.reload();
    await page.getByRole('combobox', { name: 'Add a new task' }).waitFor();
    await page.waitForTimeout(800);
    expect(await welcome().count()).toBe(0);
    expect(await overlays()).toEqual({ welcome: false, offline: false, both: false });
  });

  it.each(['skipped', 'completed'])('never draws the welcome card when the stored status is %j', async (stored) => {
    page = await session.open({ firstStart: true, snoozeOfflineNotice: true });
    await recordOverlays(page);
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [STATUS, stored]);
    await page.reload();
    await page.getByRole('combobox', { name: 'Add a new task' }).waitFor();
    await page.waitForTimeout(600);
    expect(await overlays()).toEqual({ welcome: false, offline: false, both: false });
  });

  it('resumes a tour left in progress at its first step', async () => {
    await openFresh({ snoozeOfflineNotice: true });
    await page.evaluate((key) => localStorage.setItem(key, 'in-progress'), STATUS);
    await page.reload();
    await expectCoach('Capture your first task', 'Step 1 of 5');
    expect(await welcome().count()).toBe(0);
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Add a new task');
  });
});

describe.each([
  { width: 400, height: 600 },
  { width: 400, height: 400 }
])('the welcome card at $width×$height', (viewport) => {
  it('lies inside the window with every action reachable inside the card', async () => {
    await openFresh({ viewport });
    await welcome().waitFor();
    await page.waitForTimeout(300);
    await expectOnScreen(welcome());
    for (const name of ['Start with demo day', 'Load demo only', 'Skip for now']) {
      const button = page.getByRole('button', { name });
      // Scrolled inside the card only; the page itself never scrolls.
      await button.evaluate((element) => element.scrollIntoView({ block: 'nearest' }));
      expect(await page.evaluate(() => [scrollX, scrollY])).toEqual([0, 0]);
      await expectOnScreen(button);
    }
  });
});

// From the window's default size up, a coach mark never covers what its step is about; a
// 400×400 window leaves no room for that beside every anchor, so there the card is only proven on
// screen.
describe.each([
  { width: 420, height: 720, roomy: true },
  { width: 400, height: 600, roomy: true },
  { width: 400, height: 400, roomy: false }
])('the tour at $width×$height', ({ roomy, ...viewport }) => {
  /** The coach mark leaves this in sight (where the window has room for that). */
  async function keptClear(subject: Locator): Promise<void> {
    if (roomy) await expectUncovered(subject, COACH);
  }

  it('walks all five steps with the mouse and keyboard, every coach mark on screen and no page error', async () => {
    await openFresh({ viewport });
    await recordOverlays(page);
    await page.reload();
    await watchToasts(page);
    await press(page.getByRole('button', { name: 'Start with demo day' }));

    // Step 1: the demo day's two tasks arrive, exactly once, and the composer is pointed at.
    await expectCoach('Capture your first task', 'Step 1 of 5');
    expect((await snapshot(page)).map((task) => task.title).sort()).toEqual(['Plan today in Quorvel', 'Weekly review (repeat)']);
    expect(await status()).toBe('in-progress');
    const field = page.getByRole('combobox', { name: 'Add a new task' });
    await press(field);
    await page.keyboard.type('Go for a walk at 7pm');
    await page.keyboard.press('Enter');

    // Step 2: ink the new card, then filter by dropping ink on the funnel; the card stays in sight.
    await expectCoach('Drag Ink onto a task', 'Step 2 of 5');
    const walk = page.locator('[data-task-id]', { hasText: 'Go for a walk' });
    await keptClear(walk);
    const dot = page.locator('[data-onboarding="ink-dot-primary"]');
    // At 400×400 the card may lie under the coach mark, which lets the dragged droplet through.
    await mouseDrag(dot, walk);
    await expectCoach('Filter with the funnel', 'Step 2 of 5');
    await keptClear(walk);
    await mouseDrag(dot, page.locator('[data-onboarding="ink-filter"]'));

    // Step 3: open Scribble from the coach mark, jot a line and promote it; the line stays in sight.
    await expectCoach('Open Scribble', 'Step 3 of 5');
    await press(coach().getByRole('button', { name: 'Open Scribble' }));
    await expectCoach('Jot a quick line', 'Step 3 of 5');
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('data-onboarding'))).toBe('scribble-editor');
    await page.keyboard.type('Call the dentist friday');
    // The caret on a written line makes it promotable.
    await expectCoach('Promote to Tasks', 'Step 3 of 5');
    await keptClear(page.locator('.scribble__layer').getByText('Call the dentist friday'));
    await page.keyboard.press('Control+Enter');

    // Step 4: back on Tasks the whole list shows again, the new task among it and in sight; the
    // pin, then the settings (a build without sync has no sign-in step), then the theme.
    await expectCoach('Pin Quorvel (sticky mode)', 'Step 4 of 5');
    const dentist = page.locator('[data-task-id]', { hasText: 'Call the dentist' });
    await dentist.waitFor();
    // The card is brought into view smoothly: it is in sight once it has come to rest.
    if (roomy) await eventually(async () => (await hitTest(dentist, COACH)).covered.some(Boolean)).toBe(false);
    expect(await page.locator('[data-task-id]').count()).toBe(4);
    await press(coach().getByRole('button', { name: 'Next' }));
    await expectCoach('Open Settings', 'Step 4 of 5');
    await press(coach().getByRole('button', { name: 'Open Settings' }));
    await expectCoach('Pick a theme', 'Step 4 of 5');
    // No room beside the theme choices: the card goes above them, not over them.
    await keptClear(page.locator('[data-onboarding="settings-theme"]'));
    await press(coach().getByRole('button', { name: 'Next' }));

    // Step 5: the month stays in sight and can be changed while the step lasts; choosing a day
    // completes the tour.
    await expectCoach('Plan by date', 'Step 5 of 5');
    const month = page.locator('[data-calendar] section[aria-label="Month"]');
    await keptClear(month);
    const label = month.locator('h2');
    expect(await label.textContent()).toBe('March 2026');
    await page.screenshot({ path: `/tmp/tourshots/cal-${viewport.height}.png` });
    console.log('NEXT', JSON.stringify(await hitTest(page.locator('button[aria-label="Next month"]'), COACH)));
    await press(await uncovered('button[aria-label="Next month"]'));
    await eventually(() => label.textContent()).toBe('April 2026');
    await page.waitForTimeout(300);
    expect(await label.textContent()).toBe('April 2026');
    expect(await coachTitle()).toBe('Plan by date');
    await press(await uncovered('.day'));
    await eventually(() => status()).toBe('completed');
    expect(await coach().count()).toBe(0);
    expect(await seenToasts(page)).toEqual(
      expect.arrayContaining([
        'Demo day loaded. Edit or complete them to explore.',
        'Nice — first task captured.',
        'Nice — you’ve learned the Ink workflow.',
        'Nice — Scribble can become tasks instantly.',
        'Nice — you’ve learned the planning loop.'
      ])
    );
    // The demo day was added once, whatever else the tour created, and the ink stayed on the card.
    const tasks = await snapshot(page);
    expect(tasks.filter((task) => task.title === 'Plan today in Quorvel')).toHaveLength(1);
    expect(tasks.find((task) => task.title.startsWith('Go for a walk'))?.ink).toBe('ember');

    // Back on Tasks, the list is whole: the tour took back the filter it had the user set.
    await press(page.locator('[data-onboarding="tab-tasks"]'));
    await eventually(() => page.locator('[data-task-id]').count()).toBe(4);
    expect(await page.getByText(/No tasks in .* ink yet/).count()).toBe(0);
    // Without a sync backend the tour's end opens no offline notice either.
    await page.waitForTimeout(500);
    expect(await overlays()).toMatchObject({ offline: false });
    expect(pageErrors).toEqual([]);
  });
});

describe('skipping the tour from a coach mark', () => {
  it('ends it, says how to restart, and the settings panel restarts it with the welcome card', async () => {
    await openFresh({ snoozeOfflineNotice: true });
    await press(page.getByRole('button', { name: 'Load demo only' }));
    await eventually(() => page.getByRole('button', { name: 'Demo day ready' }).isDisabled()).toBe(true);
    await press(page.getByRole('button', { name: 'Start quick tour' }));
    await expectCoach('Capture your first task', 'Step 1 of 5');
    expect((await snapshot(page)).length).toBe(2);
    await press(coach().getByRole('button', { name: 'Skip tour' }));
    expect(await coach().count()).toBe(0);
    expect(await status()).toBe('skipped');
    expect(await seenToasts(page)).toContain('Tour skipped. You can restart it from Settings.');

    await press(page.getByRole('button', { name: 'Open settings' }));
    const openTour = page.getByRole('button', { name: 'Open tour' });
    await openTour.evaluate((element) => element.scrollIntoView({ block: 'center' }));
    await press(openTour);
    await welcome().waitFor();
    expect(await status()).toBe('pending');
    await eventually(() => page.getByRole('dialog', { name: 'Settings' }).count()).toBe(0);
    // The demo day is not loaded a second time.
    await press(page.getByRole('button', { name: 'Start quick tour' }));
    await expectCoach('Capture your first task', 'Step 1 of 5');
    expect((await snapshot(page)).length).toBe(2);
  });
});

describe('a build without a sync backend', () => {
  // Signing in can only fail there: nothing on the page may offer it or speak of sync as working.
  const NEVER = [
    'Sign in',
    'Sign in to sync',
    'You’re working offline',
    'Supabase environment variables are not configured',
    'Add sync credentials',
    '.env',
    'All changes synced',
    'Queue status'
  ];
  const text = () => page.evaluate(() => document.body.innerText);

  it('says in the settings that sync is not set up, with no account button and nothing that offers to sign in', async () => {
    await openFresh({ viewport: { width: 420, height: 720 } });
    await press(page.getByRole('button', { name: 'Skip for now' }));
    await eventually(() => welcome().count()).toBe(0);
    expect(await page.locator('[data-onboarding="auth"]').count()).toBe(0);
    await press(page.getByRole('button', { name: 'Open settings' }));
    const sheet = page.getByRole('dialog', { name: 'Settings' });
    await sheet.getByText('Sync is not set up in this build. Your tasks and notes stay on this device.').waitFor();
    await expectOnScreen(sheet.getByText('Sync not set up', { exact: true }));
    const shown = await text();
    for (const never of NEVER) expect.soft(shown, never).not.toContain(never);
    expect(await page.locator('[class*="sync-badge"]').count()).toBe(0);
    expect(await page.locator('[data-testid="auth-panel"]').count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});

describe('the demo scripts', () => {
  async function runScript(script: string): Promise<void> {
    await page.evaluate((name) => window.dispatchEvent(new CustomEvent('quorvel:run-script', { detail: { script: name } })), script);
  }

  it('put the user’s own tasks and notes back after a script ran', async () => {
    page = await session.open({ viewport: { width: 420, height: 720 } });
    await seed(page, [{ title: 'My own task', ink: 'lagoon' }, { title: 'Pay rent', dueDate: '2026-03-12T08:00:00.000Z' }, { title: 'Done thing', completed: true }]);
    await page.evaluate(async () => {
      const scribble = window.__QUORVEL_TEST_HOOKS__!.scribble!;
      await scribble.loaded();
      scribble.setPageText('inbox', 'my private note');
    });
    const before = await snapshot(page);
    const notesBefore = () =>
      page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.scribble!.getWorkspace().pages.map((p) => [p.id, p.title, p.document.lines.map((l) => l.text)]));
    const notes = await notesBefore();
    // The scripts' clock runs, so let the page's timers run in real time from here.
    await page.clock.resume();
    await runScript('add-task');
    // While it runs, the sample tasks stand in for the user's.
    await eventually(() => snapshot(page).then((list) => list.some((task) => task.title === 'Review Q4 budget')), 15_000).toBe(true);
    await eventually(() => snapshot(page).then((list) => list.some((task) => task.title.startsWith('Prepare presentation'))), 20_000).toBe(true);
    await eventually(() => snapshot(page), 20_000).toEqual(before);
    expect(await notesBefore()).toEqual(notes);
    expect(await page.evaluate(() => localStorage.getItem('scribble.pages.v2'))).toBeNull();
  });

  it('open the settings panel for the appearance script, which ends on the dark theme and the rose accent', async () => {
    page = await session.open({ viewport: { width: 420, height: 720 } });
    await page.clock.resume();
    await runScript('theme');
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    const root = () => page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.accent]);
    await eventually(root, 20_000).toEqual(['dark', 'rose']);
    expect(await seenToasts(page)).not.toContain('Theme script failed');
  });

  it.each(['constructor', '__proto__', 'toString', 'nothing'])('does nothing for the name %j', async (name) => {
    page = await session.open();
    await seed(page, [{ title: 'Mine' }]);
    const before = await snapshot(page);
    await runScript(name);
    await page.waitForTimeout(300);
    expect(await snapshot(page)).toEqual(before);
    expect(await seenToasts(page)).toEqual([]);
  });
});

describe('the empty-state gallery', () => {
  it('shows the three examples, each action logging its click', async () => {
    page = await session.open({ viewport: { width: 1000, height: 700 } });
    const logged: string[] = [];
    page.on('console', (message) => logged.push(message.text()));
    await page.goto(`${new URL(page.url()).origin}/empty-states`);
    await page.getByRole('heading', { name: 'Empty State Gallery' }).waitFor();
    expect(await page.locator('.empty-state__title').allTextContents()).toEqual(['Blissfully quiet', 'No notes yet', 'No results found']);
    for (const name of ['Add a task', 'New note', 'Clear search']) await press(page.getByRole('button', { name }));
    // Console messages reach the test a little after the click that logs them.
    await eventually(() => logged.filter((text) => text.startsWith('[empty-state demo]'))).toEqual([
      '[empty-state demo] task clicked',
      '[empty-state demo] note clicked',
      '[empty-state demo] search clicked'
    ]);
  });
});

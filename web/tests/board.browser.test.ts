// The main page in a plain browser (tasks in the browser cache): completing and renaming tasks,
// reordering undated ones by drag and drop, hostile titles, toasts, sections across midnight,
// inks dragged between cards, keys, the offline notice and the empty panels.
process.env.TZ = 'Europe/Berlin'; // local-time constructors below build instants in the page's zone

import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { card, openBoardPage, sectionTitles, seed, seenToasts, snapshot, waitForBoard, watchToasts } from './board-page';
import { chromiumSession } from './browser-session';
import { resizeWindow } from './chromium';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const chromium = chromiumSession();
let page: Page;

// A test build pointed at a sync backend that is never reached: no one signs in, so the page shows
// what a build with a backend shows while signed out.
const NAMED_BACKEND = `localStorage.setItem('quorvel:test-backend', ${JSON.stringify(JSON.stringify({ url: 'http://localhost:9', anonKey: 'test-key' }))});`;

async function open(options: Parameters<typeof openBoardPage>[1] = {}): Promise<void> {
  page = await openBoardPage(chromium, options);
  await watchToasts(page);
}

// A busy machine may take more than the default second to settle a change.
const eventually = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 10_000 });
const toasts = () => page.locator('.toast__message').allTextContents();
const titleOf = async (id: string) => (await snapshot(page)).find((task) => task.id === id)?.title;

describe('completing a task', () => {
  it('ticks, says so, and moves the card to Completed; unticking brings it back', async () => {
    await open();
    const [id] = await seed(page, [{ title: 'Pay rent' }]);
    await card(page, 'Pay rent').getByRole('checkbox', { name: 'Mark task as complete' }).click();
    await eventually(toasts).toEqual(['Task completed. Nice job.']);
    await eventually(() => sectionTitles(page, 'completed')).toEqual(['Pay rent']);
    expect(await page.locator(`[data-task-id="${id}"]`).getAttribute('data-completed')).toBe('true');

    await card(page, 'Pay rent').getByRole('checkbox', { name: 'Mark task as incomplete' }).click();
    await eventually(toasts).toEqual(['Task moved back to active.']);
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['Pay rent']);
  });

  it('completes once for a second click during the short wait', async () => {
    await open();
    const [id] = await seed(page, [{ title: 'Water plants' }]);
    // Both clicks land within the same moment, well inside the wait before the store is called.
    await card(page, 'Water plants')
      .getByRole('checkbox')
      .evaluate((box: HTMLElement) => {
        box.click();
        box.click();
      });
    await eventually(() => sectionTitles(page, 'completed')).toEqual(['Water plants']);
    await page.waitForTimeout(600);
    expect((await snapshot(page)).find((task) => task.id === id)?.isCompleted).toBe(true);
    expect(await seenToasts(page)).toEqual([
      'Task completed. Nice job.'
    ]);
  });
});

describe('editing a title', () => {
  // [case, how editing starts, what the user does, title afterwards]
  it.each<[string, 'double-click' | 'pencil' | 'keyboard', (page: Page) => Promise<void>, string]>([
    ['Enter commits the trimmed text', 'double-click', async (p) => {
      await p.keyboard.type('  Buy oat milk  ');
      await p.keyboard.press('Enter');
    }, 'Buy oat milk'],
    ['leaving the field commits', 'pencil', async (p) => {
      await p.keyboard.type('Buy bread');
      await p.locator('.task-section__header').first().click();
    }, 'Buy bread'],
    ['Escape discards, and the blur after it commits nothing', 'keyboard', async (p) => {
      await p.keyboard.type('Buy nothing');
      await p.keyboard.press('Escape');
      await p.locator('.task-section__header').first().click();
    }, 'Buy milk'],
    ['a blank title keeps the old one', 'double-click', async (p) => {
      await p.keyboard.type('   ');
      await p.keyboard.press('Enter');
    }, 'Buy milk']
  ])('%s', async (_name, start, act, expected) => {
    await open();
    const [id] = await seed(page, [{ title: 'Buy milk' }]);
    const title = page.locator(`#task-title-${id}`);
    if (start === 'double-click') await title.dblclick();
    else if (start === 'pencil') await card(page, 'Buy milk').getByRole('button', { name: 'Edit task' }).click();
    else {
      await title.focus();
      await page.keyboard.press('Enter');
    }
    const field = page.getByRole('textbox', { name: 'Edit task title' });
    await eventually(() => field.evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await field.evaluate((input: HTMLInputElement) => input.selectionStart === input.value.length)).toBe(true);
    await field.fill('');
    await act(page);
    await eventually(() => field.count()).toBe(0);
    await eventually(() => titleOf(id)).toBe(expected);
    expect(await title.textContent()).toBe(expected);
    await page.reload();
    await waitForBoard(page);
    await eventually(() => titleOf(id)).toBe(expected);
  });
});

describe('reordering undated tasks', () => {
  it('drops a card before another and on the end zone, and the order survives a reload', async () => {
    await open();
    await seed(page, [{ title: 'first' }, { title: 'second' }, { title: 'third' }, { title: 'dated', dueDate: new Date(2026, 2, 12, 9).toISOString() }]);
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['first', 'second', 'third']);

    await card(page, 'first').locator('.task-card__main').dragTo(card(page, 'third'));
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['second', 'first', 'third']);

    await card(page, 'second').locator('.task-card__main').dragTo(page.locator('.task-section__end-zone'));
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['first', 'third', 'second']);

    // A card of another section is no drop target.
    await card(page, 'first').locator('.task-card__main').dragTo(card(page, 'dated'));
    await page.reload();
    await waitForBoard(page);
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['first', 'third', 'second']);
  });

  it('starts no reorder from the checkbox or the ink droplet', async () => {
    await open();
    await seed(page, [{ title: 'a', ink: 'ember' }, { title: 'b' }]);
    await card(page, 'a').getByRole('checkbox').dragTo(card(page, 'b'));
    await card(page, 'a').getByRole('button', { name: 'Remove Ember ink' }).dragTo(card(page, 'b'), { targetPosition: { x: 60, y: 20 } });
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['a', 'b']);
  });
});

describe('a title that looks like markup', () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';

  it('is shown as text in the card, the edit field and the toasts', async () => {
    await open();
    const [id] = await seed(page, [{ title: hostile }]);
    const title = page.locator(`#task-title-${id}`);
    expect(await title.textContent()).toBe(hostile);
    await title.dblclick();
    expect(await page.getByRole('textbox', { name: 'Edit task title' }).inputValue()).toBe(hostile);
    await page.keyboard.press('Escape');
    await page.evaluate((text) => window.dispatchEvent(new CustomEvent('quorvel-toast', { detail: { message: text } })), hostile);
    await eventually(toasts).toEqual([hostile]);
    expect(await page.locator('.board img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  });
});

describe('toasts', () => {
  it('lets a toast 1 s after another replace it and stay its full 1800 ms', async () => {
    await open();
    await page.clock.pauseAt(new Date(2026, 2, 10, 10, 0, 5));
    const show = (message: string) =>
      page.evaluate((text) => window.dispatchEvent(new CustomEvent('quorvel-toast', { detail: { message: text } })), message);
    await show('first');
    await page.clock.runFor(1000);
    await show('second');
    await eventually(toasts).toEqual(['second']);
    await page.clock.runFor(1559);
    expect(await toasts()).toEqual(['second']);
    expect(await page.locator('.toast--leaving').count()).toBe(0);
    await page.clock.runFor(1);
    expect(await page.locator('.toast--leaving').count()).toBe(1);
    await page.clock.runFor(240);
    await eventually(toasts).toEqual([]);
  });
});

describe('sections across midnight', () => {
  it('moves a task due today to Overdue within a minute after midnight', async () => {
    await open({ now: new Date(2026, 2, 10, 23, 59, 0) });
    await page.clock.pauseAt(new Date(2026, 2, 10, 23, 59, 10));
    await seed(page, [{ title: 'morning run', dueDate: new Date(2026, 2, 10, 8).toISOString() }]);
    expect(await sectionTitles(page, 'today')).toEqual(['morning run']);
    await page.clock.runFor(61_000);
    await eventually(() => sectionTitles(page, 'overdue')).toEqual(['morning run']);
    expect(await page.locator('[data-section="overdue"] .task-section__count').textContent()).toBe('1 task');
  });
});

describe('due labels as the clock moves on', () => {
  const look = (scope: ReturnType<typeof card>) =>
    scope.evaluate((element) => ({
      meta: element.querySelector('.date__meta')?.textContent,
      overdue: element.getAttribute('data-overdue'),
      warning: element.classList.contains('task-card--warning')
    }));

  it('count on in the list every minute and at once after the machine wakes', async () => {
    await open({ now: new Date(2026, 2, 10, 10, 0, 0) });
    await page.clock.pauseAt(new Date(2026, 2, 10, 10, 0, 10));
    await seed(page, [{ title: 'stretch', dueDate: new Date(2026, 2, 10, 10, 1).toISOString() }]);
    expect(await look(card(page, 'stretch'))).toEqual({ meta: 'Today · 10:01 AM', overdue: 'false', warning: true });

    await page.clock.runFor(60_000);
    await eventually(() => look(card(page, 'stretch'))).toEqual({ meta: '1 min late', overdue: 'true', warning: false });
    await page.clock.runFor(120_000);
    await eventually(() => look(card(page, 'stretch'))).toEqual({ meta: '2 mins late', overdue: 'true', warning: false });

    // Asleep for three hours: the wall clock moved on, the page's timers did not run.
    await page.clock.setSystemTime(new Date(2026, 2, 10, 13, 2, 10));
    await page.clock.runFor(5_000);
    await eventually(() => look(card(page, 'stretch'))).toEqual({ meta: '3 hrs late', overdue: 'true', warning: false });
  });

  it('mark the calendar day and the agenda card overdue once the due time passes', async () => {
    await open({ now: new Date(2026, 2, 10, 10, 0, 0) });
    await page.clock.pauseAt(new Date(2026, 2, 10, 10, 0, 10));
    await seed(page, [{ title: 'stretch', dueDate: new Date(2026, 2, 10, 10, 1).toISOString() }]);
    await page.locator('[data-nav-tab="calendar"]').click();
    const today = page.getByRole('group', { name: 'Month view' }).getByRole('button', { name: 'Day 10', exact: true }).first();
    const agendaCard = page.getByRole('region', { name: 'Tasks for selected day' }).locator('[data-task-id]');
    await eventually(() => today.locator('.day__drop--plain').count()).toBe(1);
    expect(await today.locator('.day__drop--overdue').count()).toBe(0);
    expect(await look(agendaCard)).toMatchObject({ meta: 'Today · 10:01 AM', overdue: 'false' });

    await page.clock.runFor(60_000);
    await eventually(() => today.locator('.day__drop--overdue').count()).toBe(1);
    await eventually(() => look(agendaCard)).toMatchObject({ meta: '1 min late', overdue: 'true' });
  });
});

describe('inks dragged from a card', () => {
  it('copies an ink onto another card and removes it when dropped on empty space', async () => {
    await open();
    const [plain, inked] = await seed(page, [{ title: 'plain' }, { title: 'inked', ink: 'ember' }]);
    const droplet = card(page, 'inked').getByRole('button', { name: 'Remove Ember ink' });
    await droplet.dragTo(card(page, 'plain'));
    await eventually(toasts).toEqual(['Added Ember ink']);
    await eventually(async () => (await snapshot(page)).find((task) => task.id === plain)?.ink).toBe('ember');

    await droplet.dragTo(page.locator('.task-list__history'));
    await eventually(toasts).toEqual(['Removed Ember ink']);
    await eventually(async () => (await snapshot(page)).find((task) => task.id === inked)?.ink).toBeNull();
  });

  it('offers Remove Ink in the context menu only for an inked task', async () => {
    await open();
    await seed(page, [{ title: 'plain' }, { title: 'inked', ink: 'lagoon' }]);
    await card(page, 'plain').click({ button: 'right' });
    const menu = page.getByRole('menu');
    expect(await menu.getByRole('menuitem').allTextContents()).toEqual(['Edit Task', 'Duplicate Task', 'Remove Ink', 'Delete Task']);
    expect(await menu.getByRole('menuitem', { name: 'Remove Ink' }).isDisabled()).toBe(true);
    await page.keyboard.press('Escape');
    await eventually(() => menu.count()).toBe(0);
    await card(page, 'inked').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: 'Remove Ink' }).click();
    await eventually(toasts).toEqual(['Removed Lagoon ink']);
    await card(page, 'plain').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: 'Delete Task' }).click();
    await eventually(() => sectionTitles(page, 'no-date')).toEqual(['inked']);
  });
});

describe('keys, empty states and panels', () => {
  it('shows the empty state and focuses the composer on N, but not while typing or with Ctrl', async () => {
    await open();
    expect(await page.getByRole('status').filter({ hasText: 'No tasks yet' }).textContent()).toContain(
      'Type below or press N to capture your first task'
    );
    const field = page.getByRole('combobox', { name: 'Add a new task' });
    await page.locator('.task-list').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+n');
    expect(await field.evaluate((input) => input === document.activeElement)).toBe(false);
    await page.keyboard.press('n');
    expect(await field.evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.press('N');
    expect(await field.inputValue()).toBe('N');
  });

  // [tab, a spot on it that holds no control, so the click leaves the focus on the page]
  it.each([
    ['tasks', '.task-list'],
    ['calendar', '.month h2']
  ])('focuses the task composer on T from the %s tab, as the shortcut list says', async (tab, spot) => {
    await open();
    await page.locator(`[data-nav-tab="${tab}"]`).click();
    await page.locator(spot).click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Alt+t'); // with a modifier it is not the page's key
    expect(await page.locator(`[data-nav-tab="${tab}"]`).getAttribute('aria-current')).toBe('page');
    await page.keyboard.press('t');
    const field = page.getByRole('combobox', { name: 'Add a new task' });
    await eventually(() => field.evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await page.locator('[data-nav-tab="tasks"]').getAttribute('aria-current')).toBe('page');
    await page.keyboard.press('T');
    expect(await field.inputValue()).toBe('T');
  });

  it('a build without a backend shows no account button, and its settings never read the hosted client library', async () => {
    await open();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const scripts: string[] = [];
    page.on('request', (request) => void (request.url().endsWith('.js') && scripts.push(request.url())));
    await page.reload();
    await waitForBoard(page);
    expect(await page.locator('[data-onboarding="auth"]').count()).toBe(0);
    await page.getByRole('button', { name: 'Open settings' }).click();
    await page.getByText('Sync not set up', { exact: true }).waitFor();
    expect(errors).toEqual([]);
    // Without a backend the page never reads the hosted service's client library, not even for
    // the account section (its scripts name the library in the header every request carries).
    const read = await page.evaluate(
      (names) => Promise.all(names.map(async (name) => ({ name, client: (await (await fetch(name)).text()).includes('supabase-js-') }))),
      scripts
    );
    expect(read.length).toBeGreaterThan(3);
    expect(read.filter((script) => script.client)).toEqual([]);
  });

  it('switches to the Scribble and Calendar tabs and back', async () => {
    await open();
    await page.getByRole('button', { name: 'Scribble', exact: true }).click();
    await eventually(() => page.getByRole('textbox', { name: 'Scribble editor' }).count()).toBe(1);
    expect(await page.getByRole('combobox', { name: 'Add a new task' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Calendar', exact: true }).click();
    await eventually(() => page.getByRole('heading', { name: 'March 2026' }).count()).toBe(1);
    expect(await page.getByRole('combobox', { name: 'Add a new task' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Tasks', exact: true }).click();
    await page.getByRole('combobox', { name: 'Add a new task' }).waitFor();
  });
});

describe('the tab highlight', () => {
  /** Whether the highlight lies under the tab named `tab` (within the pixel its whole-pixel reading allows), and its opacity. */
  const underTab = (tab: string) =>
    page.evaluate((name) => {
      const pill = document.querySelector('.titlebar__pill')!;
      const shown = pill.getBoundingClientRect();
      const button = [...document.querySelectorAll('.titlebar__nav button')].find((b) => b.textContent?.trim() === name)!;
      const box = button.getBoundingClientRect();
      const edges = Math.max(Math.abs(shown.left - box.left), Math.abs(shown.right - box.right));
      return { under: edges < 1, opacity: getComputedStyle(pill).opacity };
    }, tab);

  it('comes to rest under the active tab at start, after a switch and after the window narrows', async () => {
    await open({ viewport: { width: 900, height: 600 } });
    await eventually(() => underTab('Tasks')).toEqual({ under: true, opacity: '1' });
    await page.getByRole('button', { name: 'Calendar', exact: true }).click();
    await eventually(() => underTab('Calendar')).toEqual({ under: true, opacity: '1' });
    // Below 420 px the tabs are padded less: each one narrows and moves.
    const before = await page.getByRole('button', { name: 'Calendar', exact: true }).boundingBox();
    await resizeWindow(page, { width: 400, height: 600 });
    expect((await page.getByRole('button', { name: 'Calendar', exact: true }).boundingBox())?.x).not.toBe(before?.x);
    await eventually(() => underTab('Calendar')).toEqual({ under: true, opacity: '1' });
  });
});

describe('the first frame', () => {
  it('draws in type faces the page fetches before its scripts run', async () => {
    // index.html asks for these faces early, so the first frame does not swap a fallback for them.
    const template = readFileSync(new URL('../src/app.html', import.meta.url), 'utf8');
    const fetched = [...template.matchAll(/'(\d+) 1em "?([^'"]+?)"?'/g)].map(([, weight, family]) => `${family} ${weight}`);
    expect(fetched.length).toBeGreaterThan(0);
    await open();
    await page.evaluate(() => document.fonts.ready);
    const used = await page.evaluate(() =>
      [...document.fonts]
        // The notes pad's mark face belongs to the pad, which is not on screen at start.
        .filter((face) => face.status !== 'unloaded' && face.family !== 'QuorvelMarkdownGhost')
        .map((face) => `${face.family.replace(/"/g, '')} ${face.weight}`)
    );
    expect([...new Set(used)].sort()).toEqual([...new Set(fetched)].sort());
  });
});

describe('the offline notice', () => {
  it('shows without an account and stays away for seven days after "Keep working offline"', async () => {
    await open({ snoozeOfflineNotice: false, initScript: NAMED_BACKEND });
    const notice = page.getByRole('dialog', { name: 'You’re working offline' });
    await notice.waitFor();
    await notice.getByRole('button', { name: 'Keep working offline' }).click();
    await eventually(() => notice.count()).toBe(0);
    const until = Number(await page.evaluate(() => localStorage.getItem('quorvel.offline_notice_snooze_until')));
    expect(until - (await page.evaluate(() => Date.now()))).toBeGreaterThan(604_700_000);
    await page.reload();
    await waitForBoard(page);
    await page.waitForTimeout(300);
    expect(await notice.count()).toBe(0);
  });
});

describe('the title bar off macOS', () => {
  it.each([
    [400, false],
    [440, false],
    [520, false],
    [400, true]
  ])('shows the brand mark and every control, each where it can be clicked, at %i px (a sync backend named: %s)', async (width, backend) => {
    await open({ viewport: { width, height: 600 }, initScript: backend ? NAMED_BACKEND : undefined });
    // The account button, with a backend only, is named once the account status is known.
    if (backend) await page.getByRole('button', { name: 'Sign in to enable sync' }).waitFor();
    const placed = await page.evaluate(() =>
      [...document.querySelectorAll('.titlebar .brand, .titlebar button')].map((element) => {
        const box = element.getBoundingClientRect();
        const found = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return {
          name: element.classList.contains('brand') ? 'brand' : (element.getAttribute('aria-label') ?? element.textContent?.trim()),
          inside: box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
          hit: found !== null && (found === element || element.contains(found))
        };
      })
    );
    expect(placed.map((control) => control.name)).toEqual([
      'brand',
      'Tasks',
      'Scribble',
      'Calendar',
      'Toggle sticky mode',
      ...(backend ? ['Sign in to enable sync'] : []),
      'Open settings',
      'Minimize',
      'Maximize window',
      'Close window'
    ]);
    for (const control of placed) expect(control, control.name).toMatchObject({ inside: true, hit: true });
  });
});

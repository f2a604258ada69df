// The schedule picker and the calendar in the built page: setting dates from a card, what the
// card then shows, the floating picker route, and that both stay on screen in small windows.
process.env.TZ = 'Europe/Berlin'; // local-time constructors below build instants in the page's zone

import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { card, openBoardPage, seed, snapshot, waitForBoard } from './board-page';
import { chromiumSession } from './browser-session';
import { hitTest, ON_SCREEN } from './hit-test';
import { ORIGIN, serveBuild } from './serve-build';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const chromium = chromiumSession();
let page: Page;

const eventually = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 10_000 });
const dueOf = async (id: string) => (await snapshot(page)).find((task) => task.id === id);
const picker = () => page.getByRole('region', { name: 'Schedule' });

/** Opens a card's picker once the card has settled in its section (a moved card leaves a copy fading out). */
async function openPicker(title: string): Promise<void> {
  await eventually(() => card(page, title).count()).toBe(1);
  await card(page, title).locator('[data-schedule-toggle]').click();
  await picker().waitFor();
}

async function open(options: Parameters<typeof openBoardPage>[1] = {}): Promise<void> {
  page = await openBoardPage(chromium, options);
}

describe('the schedule picker on a card', () => {
  it('sets a typed date that the card then shows, and the store keeps', async () => {
    await open();
    const [id] = await seed(page, [{ title: 'Plan trip' }]);
    await card(page, 'Plan trip').getByRole('button', { name: 'Set due date' }).click();
    const field = picker().getByRole('textbox', { name: 'Schedule task' });
    await expect.poll(() => field.evaluate((input) => input === document.activeElement)).toBe(true);
    await field.pressSequentially('fri 5pm');
    await expect.poll(() => picker().locator('.schedule__suggestion').textContent()).toContain('Fri, Mar 13');
    await field.press('Enter');

    // Tuesday 10 March 2026 in Berlin (UTC+1): Friday at 17:00 local.
    await eventually(async () => (await dueOf(id))?.dueDate).toBe('2026-03-13T16:00:00.000Z');
    await eventually(() => picker().count()).toBe(0);
    await eventually(() => card(page, 'Plan trip').locator('.date__meta').textContent()).toBe('Fri · 5:00 PM');
  });

  it('takes a quick pick, an option row and a custom repeat', async () => {
    await open();
    const [id] = await seed(page, [{ title: 'Water plants' }]);
    await card(page, 'Water plants').getByRole('button', { name: 'Set due date' }).click();
    await picker().getByRole('button', { name: 'Tomorrow' }).click();
    await eventually(async () => (await dueOf(id))?.dueDate).toBe('2026-03-11T16:00:00.000Z');

    await openPicker('Water plants');
    await picker().getByRole('button', { name: 'Time: 05:00 PM' }).click();
    await picker().getByRole('button', { name: '09:00' }).click();
    await eventually(async () => (await dueOf(id))?.dueDate).toBe('2026-03-11T08:00:00.000Z');

    await openPicker('Water plants');
    await picker().getByRole('button', { name: 'Repeat: Off' }).click();
    await picker().getByRole('button', { name: 'Custom' }).click();
    const editor = picker().getByRole('group', { name: 'Custom recurrence' });
    await editor.getByRole('button', { name: 'Increase interval' }).click();
    await expect.poll(() => editor.getByRole('button', { name: 'weeks' }).count()).toBe(1);
    await editor.getByRole('button', { name: 'Set' }).click();
    await eventually(async () => (await dueOf(id))?.recurrence).toBe('custom:week:2');
    expect((await dueOf(id))?.dueDate).toBe('2026-03-11T08:00:00.000Z');
  });

  it('clears on Enter in an empty field of a dated task, and cancels on Escape and outside presses', async () => {
    await open();
    const [id] = await seed(page, [{ title: 'Call mum', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }]);
    const dateButton = card(page, 'Call mum').locator('[data-schedule-toggle]');
    await dateButton.click();
    await page.keyboard.press('Escape');
    await eventually(() => picker().count()).toBe(0);
    await eventually(() => dateButton.evaluate((button) => button === document.activeElement)).toBe(true);

    await dateButton.click();
    await page.mouse.click(5, 300); // outside the picker
    await eventually(() => picker().count()).toBe(0);
    expect((await dueOf(id))?.dueDate).toBe('2026-03-12T09:00:00.000Z');

    await dateButton.click();
    await picker().getByRole('textbox').press('Enter');
    await eventually(async () => [(await dueOf(id))?.dueDate, (await dueOf(id))?.recurrence]).toEqual([null, 'none']);
  });

  // Enter pressed on a control of the picker acts on that control only; just Enter in the field
  // takes the highlighted row (which, with nothing typed, is "No date").
  type Control = string | RegExp;
  it.each<[string, Control[], Control, { open: string | null; dueDate: string; recurrence: string }]>([
    ['the × button cancels', [], 'Close', { open: null, dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }],
    ['the date token opens its row', [], /^Date:/, { open: 'Date options', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }],
    ['the time token opens its row', [], /^Time:/, { open: 'Time options', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }],
    ['the repeat token opens its row', [], /^Repeat:/, { open: 'Repeat options', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }],
    ['a date option saves that date', [/^Date:/], 'Next day', { open: null, dueDate: '2026-03-13T09:00:00.000Z', recurrence: 'weekly' }],
    ['a time option saves that time', [/^Time:/], '17:00', { open: null, dueDate: '2026-03-12T16:00:00.000Z', recurrence: 'weekly' }],
    ['Custom opens the editor', [/^Repeat:/], 'Custom', { open: 'Custom recurrence', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }],
    ['the interval field changes nothing', [/^Repeat:/, 'Custom'], 'Interval', { open: 'Custom recurrence', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }],
    ['Set saves the custom repeat', [/^Repeat:/, 'Custom'], 'Set', { open: null, dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'custom:week:1' }]
  ])('Enter on a focused control: %s', async (_name, before, control, expected) => {
    await open();
    const [id] = await seed(page, [{ title: 'Call mum', dueDate: '2026-03-12T09:00:00.000Z', recurrence: 'weekly' }]);
    await openPicker('Call mum');
    const named = (name: Control) => picker().getByRole(name === 'Interval' ? 'spinbutton' : 'button', { name, exact: true });
    for (const name of before) await named(name).click();
    await named(control).focus();
    await page.keyboard.press('Enter');

    if (expected.open) await eventually(() => picker().getByRole('group', { name: expected.open! }).count()).toBe(1);
    else await eventually(() => picker().count()).toBe(0);
    await page.waitForTimeout(200); // a save or clear set off by the key would have reached the store by now
    const task = await dueOf(id);
    expect([task?.dueDate, task?.recurrence]).toEqual([expected.dueDate, expected.recurrence]);
  });

  it.each([
    [400, 600],
    [400, 400]
  ])('stays on screen at %i×%i with its rows open', async (width, height) => {
    await open({ viewport: { width, height } });
    const titles = ['One', 'Two', 'Three', 'Four', 'Five', 'Six'];
    await seed(page, titles.map((title, index) => ({ title, dueDate: `2026-03-${12 + index}T09:00:00.000Z` })));
    await card(page, 'Six').locator('[data-schedule-toggle]').click();
    await picker().getByRole('button', { name: /^Repeat:/ }).click();
    await picker().getByRole('button', { name: 'Custom' }).click();
    await picker().getByRole('group', { name: 'Custom recurrence' }).waitFor();
    await page.waitForTimeout(400); // transitions and the scroll into view settle
    expect(await hitTest(picker())).toMatchObject(ON_SCREEN);
    expect(await hitTest(picker().getByRole('group', { name: 'Custom recurrence' }))).toMatchObject(ON_SCREEN);
    await page.screenshot({ path: `/tmp/picker16-picker-${width}x${height}.png` });
  });
});

describe('the floating picker', () => {
  it.each(['/picker-float?', '/?pickerFloat=1&'])('%s shows the picker open with the address value and logs its refused reports', async (prefix) => {
    page = await chromium.newPage({ timezoneId: 'Europe/Berlin', locale: 'en-GB', viewport: { width: 400, height: 400 } });
    const errors: string[] = [];
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    await serveBuild(page);
    await page.goto(`${ORIGIN}${prefix}value=2026-03-12T08:00:00.000Z&recurrence=weekly`);
    await picker().waitFor();
    expect(await picker().getByRole('group', { name: 'Selected schedule' }).getByRole('button').allTextContents()).toEqual([
      'Thu 12 Mar',
      '09:00',
      '1w'
    ]);
    expect(await hitTest(picker())).toMatchObject(ON_SCREEN);
    await picker().getByRole('button', { name: 'Close' }).click();
    await eventually(() => errors.some((text) => text.startsWith('[picker] emit failed for picker-floating-cancel'))).toBe(true);
  });
});

describe('the calendar', () => {
  async function openCalendar(viewport = { width: 420, height: 720 }): Promise<void> {
    page = await openBoardPage(chromium, { viewport });
    await page.locator('[data-nav-tab="calendar"]').click();
    await page.getByRole('group', { name: 'Month view' }).waitFor();
  }
  const month = () => page.getByRole('region', { name: 'Month' });
  const day = (n: number) => page.getByRole('group', { name: 'Month view' }).getByRole('button', { name: `Day ${n}`, exact: true });

  it('shows the month with ink dots and lists the selected day', async () => {
    await openCalendar();
    await seed(page, [
      { title: 'Dentist', dueDate: '2026-03-12T09:00:00.000Z', ink: 'ember' },
      { title: 'Gym', dueDate: '2026-03-12T17:00:00.000Z', ink: 'lagoon' },
      { title: 'Taxes', dueDate: '2026-03-12T07:00:00.000Z', ink: 'violet' },
      { title: 'Plain', dueDate: '2026-03-20T09:00:00.000Z' },
      { title: 'Late', dueDate: '2026-03-02T09:00:00.000Z' }
    ]);
    expect(await month().getByRole('heading').textContent()).toBe('March 2026');
    expect(await page.getByRole('group', { name: 'Month view' }).getByRole('button').count()).toBe(42);
    await eventually(() => day(12).first().locator('.day__drop').count()).toBe(2);
    expect(await day(20).first().locator('.day__drop--plain').count()).toBe(1);
    expect(await day(2).first().locator('.day__drop--overdue').count()).toBe(1);
    expect(await day(10).first().getAttribute('aria-pressed')).toBe('true'); // today

    await day(12).first().click();
    expect(await page.getByRole('region', { name: 'Agenda' }).getByRole('heading').textContent()).toBe('Thursday, Mar 12, 2026');
    expect(await page.getByRole('region', { name: 'Tasks for selected day' }).locator('[id^="task-title-"]').allTextContents()).toEqual([
      'Taxes',
      'Dentist',
      'Gym'
    ]);
    await page.screenshot({ path: '/tmp/picker16-calendar-420x720.png' });
  });

  it('adds a task on an empty day, follows months, and swipes', async () => {
    await openCalendar();
    await day(31).first().click();
    await page.getByRole('button', { name: 'Add task', exact: true }).click();
    await eventually(async () => (await snapshot(page)).map((task) => [task.title, task.dueDate])).toEqual([
      ['New task', '2026-03-30T22:00:00.000Z'] // 31 March 00:00 in Berlin, summer time
    ]);
    await eventually(() => page.getByText('1 task', { exact: true }).count()).toBe(1);

    await page.getByRole('button', { name: 'Next month' }).click();
    await eventually(() => month().getByRole('heading').textContent()).toBe('April 2026');
    await eventually(() => page.getByRole('group', { name: 'Month view' }).count()).toBe(1); // the old month has left
    expect(await page.getByRole('group', { name: 'Month view' }).locator('[aria-pressed="true"]').getAttribute('data-day')).toBe('2026-04-30');

    const box = (await month().boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 3; i += 1) await page.mouse.wheel(40, 0);
    await eventually(() => month().getByRole('heading').textContent()).toBe('May 2026');
    await page.getByRole('button', { name: 'Today' }).click();
    await eventually(() => month().getByRole('heading').textContent()).toBe('March 2026');
  });

  it.each([
    [400, 600],
    [400, 400]
  ])('keeps the month on screen at %i×%i', async (width, height) => {
    await openCalendar({ width, height });
    await page.waitForTimeout(400);
    const shown = await hitTest(month());
    expect(shown, JSON.stringify(shown)).toMatchObject(ON_SCREEN);
    expect(await hitTest(day(10).first())).toMatchObject(ON_SCREEN);
    await page.screenshot({ path: `/tmp/picker16-calendar-${width}x${height}.png` });
  });

  it('works when the system locale is no language tag', async () => {
    page = await chromium.newPage({ timezoneId: 'Europe/Berlin', locale: 'en-US', viewport: { width: 420, height: 720 } });
    await page.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'language', { get: () => 'C' }); // what the web view reports under LANG=C
      localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));
    });
    const failures: string[] = [];
    page.on('pageerror', (error) => failures.push(error.message));
    await page.clock.install({ time: new Date('2026-03-10T09:00:00.000Z') });
    await serveBuild(page);
    await page.goto(`${ORIGIN}/`);
    expect(await page.evaluate(() => navigator.language)).toBe('C');
    await waitForBoard(page);
    await seed(page, [{ title: 'Plan trip', dueDate: '2026-03-12T09:00:00.000Z' }]);
    await card(page, 'Plan trip').locator('[data-schedule-toggle]').click();
    await picker().getByRole('group', { name: 'Selected schedule' }).waitFor();
    await page.locator('[data-nav-tab="calendar"]').click();
    await eventually(() => month().getByRole('heading').textContent()).toMatch(/2026/);
    expect(failures).toEqual([]);
  });
});

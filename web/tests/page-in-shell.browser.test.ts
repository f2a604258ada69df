// The built main page in Chromium with a stand-in for the desktop shell's injected global: what
// the user sees while the window manager is slow, while the task database cannot be read, when a
// completion is only half done in the core, and when the core refuses a card's change or a reorder.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { card, waitForBoard, ZONE } from './board-page';
import { chromiumSession } from './browser-session';
import { ORIGIN, serveBuild } from './serve-build';

const chromium = chromiumSession();
let page: Page;

/**
 * How the stand-in shell answers: `tasks` are the replies of get_tasks in turn (a text is an
 * error; the last reply repeats), `hangWindowState` leaves the window-state file's load
 * unanswered (a window manager that does not answer), `rescheduleError` fails the rescheduling
 * of a recurring task.
 */
interface ShellScript {
  tasks: (unknown[] | string)[];
  hangWindowState?: boolean;
  rescheduleError?: string;
  /** Fails every change a card makes (title, due date, duplicate, delete) and the list's reorder with this error. */
  changeError?: string;
}

const ROW = {
  id: '6f9c1d2e-3b4a-4c5d-8e7f-0a1b2c3d4e5f',
  title: 'water plants',
  due_date: new Date(Date.now() - 86_400_000).toISOString(), // yesterday: completing it moves it to a day ahead
  is_completed: false,
  created_at: new Date(Date.now() - 7 * 86_400_000).toISOString(),
  sort_order: 0,
  recurrence: 'daily',
  ink: null
};

// With an account backend and no one signed in the offline notice covers the page; these tests
// snooze it for a day.
const snoozeNotice = () => localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));

async function openInShell(script: ShellScript, init: () => void = snoozeNotice): Promise<void> {
  page = await chromium.newPage({ timezoneId: ZONE, locale: 'en-US', viewport: { width: 400, height: 600 } });
  await page.addInitScript(init);
  await page.addInitScript((row) => ((window as unknown as { __row: unknown }).__row = row), ROW);
  await page.addInitScript((script: ShellScript) => {
    const calls: string[] = [];
    const replies = [...script.tasks];
    const stored = new Map<string, unknown>();
    let completed = false;
    const base = (window as unknown as { __row: Record<string, unknown> }).__row;
    const row = (changes: Record<string, unknown> = {}) => ({ ...base, ...changes });
    const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
      get_tasks: () => {
        const reply = replies.length > 1 ? replies.shift()! : replies[0];
        if (typeof reply === 'string') return Promise.reject(reply);
        return completed ? [row({ is_completed: true, completed_at: '2026-03-10T09:00:00.000Z' })] : reply;
      },
      toggle_task_completion_command: () => {
        completed = true;
        return row({ is_completed: true, completed_at: '2026-03-10T09:00:00.000Z' });
      },
      reschedule_recurring_task_command: (args) =>
        script.rescheduleError ? Promise.reject(script.rescheduleError) : row({ due_date: args.dueDate }),
      ...Object.fromEntries(
        ['update_task_title_command', 'update_task_due_date_command', 'duplicate_task_command', 'delete_task_command', 'update_task_sort_order_command'].map((name) => [
          name,
          () => (script.changeError ? Promise.reject(script.changeError) : row())
        ])
      ),
      'plugin:store|load': (args) =>
        script.hangWindowState && args.path === 'window-state.json' ? new Promise(() => {}) : { rid: 1, kept_aside: null },
      'plugin:store|get': (args) => stored.get(String(args.key)) ?? null,
      'plugin:store|set': (args) => void stored.set(String(args.key), args.value),
      'plugin:store|save': () => null,
      log_debug_command: () => null
    };
    (window as unknown as { __shellCalls: string[] }).__shellCalls = calls;
    window.__QUORVEL_SHELL__ = {
      invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
        calls.push(cmd);
        const command = commands[cmd];
        if (!command) throw `${cmd} not allowed. Command not found`;
        return command(args);
      },
      listen: async () => () => {},
      currentWindow: { label: 'main' }
    };
  }, script);
  await serveBuild(page);
  await page.goto(`${ORIGIN}/`);
  await waitForBoard(page);
}

const notice = () => page.getByRole('dialog', { name: 'You’re working offline' });

describe('start-up while the window manager does not answer', () => {
  it('never draws a snoozed offline notice, and starts everything else at once', async () => {
    await openInShell({ tasks: [[]], hangWindowState: true }, () => {
      // A backend named (never reached: no one is signed in), so only the snooze keeps the notice away.
      localStorage.setItem('quorvel:test-backend', JSON.stringify({ url: 'http://localhost:9', anonKey: 'test-key' }));
      localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 604_800_000));
      // Records every moment the notice is in the page, however briefly.
      const seen: string[] = [];
      (window as unknown as { __noticeSeen: string[] }).__noticeSeen = seen;
      new MutationObserver(() => {
        if (document.querySelector('[role="dialog"]')?.textContent?.includes('working offline')) seen.push('notice');
      }).observe(document, { childList: true, subtree: true });
    });
    await expect.poll(() => page.evaluate(() => (window.__QUORVEL_LOG ?? []).map((entry) => entry.message))).toContain('App mounted');
    await page.waitForTimeout(300);
    expect(await page.evaluate(() => (window as unknown as { __noticeSeen: string[] }).__noticeSeen)).toEqual([]);
    expect(await notice().count()).toBe(0);
  });
});

describe('a task list that cannot be read', () => {
  const heading = () => page.getByRole('heading', { name: 'Tasks could not be loaded' });

  it('says so while the database is locked, tries again by itself, then shows the tasks', async () => {
    // The page tries again after a second, which a busy machine can spend between two reads of the
    // page: every state the page passes through is recorded as it happens.
    await openInShell({ tasks: ['database is locked', [ROW]] }, () => {
      localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));
      const seen: string[] = [];
      (window as unknown as { __seen: string[] }).__seen = seen;
      const note = (state: string) => seen.at(-1) !== state && seen.push(state);
      new MutationObserver(() => {
        const text = document.body?.textContent ?? '';
        const heading = [...document.querySelectorAll('h1, h2, h3, [role="heading"]')].some((h) =>
          h.textContent?.includes('Tasks could not be loaded')
        );
        if (heading && text.includes('Another program is using the task database')) note('locked');
        if (text.includes('No tasks yet')) note('empty');
        if (text.includes('water plants')) note('tasks');
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await page.getByText('water plants', { exact: true }).waitFor();
    expect(await heading().count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen)).toEqual(['locked', 'tasks']);
  });

  it('shows why a damaged database failed and loads it again on Try again', async () => {
    const damaged = 'failed to initialize database schema: file is not a database (a copy of the task database was kept as tasks.sqlite3.unreadable-20260310T090000000Z)';
    await openInShell({ tasks: [damaged, damaged, [ROW]] });
    await heading().waitFor();
    expect(await page.getByText(damaged, { exact: false }).count()).toBe(1);
    expect(await page.getByText('No tasks yet').count()).toBe(0);
    await page.waitForTimeout(2500); // a locked database would have been tried again twice by now
    expect(await page.evaluate(() => (window as unknown as { __shellCalls: string[] }).__shellCalls.filter((c) => c === 'get_tasks').length)).toBe(1);
    await page.getByRole('button', { name: 'Try again' }).click();
    await heading().waitFor(); // still damaged
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByText('water plants', { exact: true }).waitFor();
  });
});

describe('completing a recurring task when the core cannot set its next date', () => {
  it('shows the task completed, as the database holds it, with the error', async () => {
    await openInShell({ tasks: [[ROW]], rescheduleError: 'failed to reschedule task: disk I/O error' });
    await page.getByRole('checkbox', { name: 'Mark task as complete' }).click();
    await page.locator('[data-section="completed"]').getByText('water plants', { exact: true }).waitFor();
    expect(await page.locator('[data-task-id]').getAttribute('data-completed')).toBe('true');
    await expect
      .poll(() => page.locator('.toast__message').allTextContents())
      .toEqual(['Task completed, but its next date could not be set: failed to reschedule task: disk I/O error']);
  });
});

describe('card actions the core refuses', () => {
  const shown = (on: Page) => on.locator('[data-task-id]');
  const fromMenu = (item: string) => async (on: Page) => {
    await on.getByText('water plants', { exact: true }).click({ button: 'right' });
    await on.getByRole('menuitem', { name: item }).click();
  };
  // [action, what the user does, the toast, the start of the one console error]
  it.each<[string, (page: Page) => Promise<void>, string, string]>([
    [
      'renaming',
      async (page) => {
        await page.getByText('water plants', { exact: true }).dblclick();
        await page.getByRole('textbox', { name: 'Edit task title' }).fill('water the plants');
        await page.keyboard.press('Enter');
      },
      'Could not rename the task.',
      'Failed to update task title:'
    ],
    [
      'a new due date',
      async (page) => {
        await page.locator('[data-schedule-toggle]').click();
        await page.keyboard.type('tomorrow');
        await page.keyboard.press('Enter');
      },
      'Could not change the due date.',
      'Failed to set due date:'
    ],
    [
      'clearing the due date',
      async (page) => {
        await page.locator('[data-schedule-toggle]').click();
        await page.keyboard.press('Enter');
      },
      'Could not clear the due date.',
      'Failed to clear due date:'
    ],
    ['duplicating', fromMenu('Duplicate Task'), 'Could not duplicate the task.', 'Failed to duplicate task:'],
    ['deleting', fromMenu('Delete Task'), 'Could not delete the task.', 'Failed to delete task:']
  ])('%s is told once and the card stays as stored', async (_name, act, toast, log) => {
    await openInShell({ tasks: [[ROW]], changeError: 'failed to write task: disk I/O error' });
    await page.getByText('water plants', { exact: true }).waitFor();
    const before = await shown(page).evaluate((card) => card.textContent);
    const errors: string[] = [];
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));

    await act(page);
    await expect.poll(() => page.locator('.toast__message').allTextContents()).toEqual([toast]);
    await page.waitForTimeout(300); // a second report of the same failure would have come by now
    expect(errors).toEqual([`${log} failed to write task: disk I/O error`]);
    expect(await shown(page).count()).toBe(1);
    await expect.poll(() => shown(page).evaluate((card) => card.textContent)).toBe(before);
  });
});

describe('a reorder the core refuses', () => {
  it('is told once and the list keeps its order', async () => {
    const undated = (title: string, index: number) => ({ ...ROW, id: `6f9c1d2e-3b4a-4c5d-8e7f-0a1b2c3d4e6${index}`, title, due_date: null, recurrence: 'none', sort_order: index });
    await openInShell({ tasks: [[undated('first', 0), undated('second', 1)]], changeError: 'failed to write task: disk I/O error' });
    const titles = () => page.locator('[data-section="no-date"] [id^="task-title-"]').allTextContents();
    await expect.poll(titles).toEqual(['first', 'second']);
    const errors: string[] = [];
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));

    await card(page, 'second').locator('.task-card__main').dragTo(card(page, 'first'));
    await expect.poll(() => page.locator('.toast__message').allTextContents()).toEqual(['Could not reorder the tasks.']);
    expect(errors).toEqual(['Failed to reorder tasks: failed to write task: disk I/O error']);
    expect(await titles()).toEqual(['first', 'second']);
  });
});

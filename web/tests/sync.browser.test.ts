// Hosted sync in real Chromium against the local test backend (PostgreSQL behind a small server
// speaking the hosted service's protocols): pages of one account follow each other, another
// account sees nothing, queued changes reach the backend once and in order whatever happens to
// the requests, forged broadcasts and foreign callback links change nothing.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { hitTest } from './hit-test';
import {
  accountButton,
  addTask,
  eventually,
  followForeignTokenLink,
  openBoardOn,
  openPage,
  openSyncStatus,
  queueOf,
  signedIn,
  signInThroughPanel,
  signOutInSettings,
  labForThisFile,
  titles
} from './sync-lab';

const lab = labForThisFile();

describe('signing in', () => {
  it('the panel lies inside small windows, signs in, and the offline change made before reaches the account', async () => {
    const account = await lab.newAccount();
    for (const viewport of [
      { width: 400, height: 600 },
      { width: 400, height: 400 }
    ]) {
      const page = await openBoardOn(await lab.newDevice({ viewport }));
      await eventually(() => signedIn(page)).toBe('Sign in to enable sync');
      await accountButton(page).click();
      const panel = page.getByRole('dialog', { name: 'Sign in to Quorvel' });
      await panel.waitFor();
      await page.waitForTimeout(300);
      const report = await hitTest(panel);
      expect(report.inside, JSON.stringify(report.box)).toBe(true);
      expect(report.hits.every(Boolean), JSON.stringify(report.hits)).toBe(true);
      // Every control is reached by scrolling inside the panel.
      const box = (await panel.boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, 400);
      await page.waitForTimeout(200);
      const leave = panel.getByRole('button', { name: 'Continue without sync' });
      const reached = await hitTest(leave);
      expect(reached.inside && reached.hits.every(Boolean), JSON.stringify(reached)).toBe(true);
      if (viewport.height === 400) await page.screenshot({ path: '/tmp/sync18-auth-panel-400.png' });
      await leave.click();
      await expect(panel.count()).resolves.toBe(0);
    }

    const page = await openBoardOn(await lab.newDevice());
    await addTask(page, 'written offline');
    expect((await queueOf(page)).mutations).toHaveLength(1);
    expect(await lab.rowsOf(account)).toEqual([]);
    await signInThroughPanel(page, account);
    await eventually(() => lab.rowsOf(account)).toEqual(['written offline']);
    await eventually(async () => (await queueOf(page)).mutations?.length).toBe(0);
  });

  it('a wrong password shows the backend’s message in the panel', async () => {
    const account = await lab.newAccount();
    const page = await openBoardOn(await lab.newDevice());
    await accountButton(page).click();
    const panel = page.getByRole('dialog', { name: 'Sign in to Quorvel' });
    await panel.getByLabel('Email').fill(account.email);
    await panel.getByLabel('Password', { exact: true }).fill('wrong-password');
    await panel.getByRole('button', { name: 'Sign in' }).click();
    await expect(panel.getByRole('alert').textContent()).resolves.toMatch(/invalid login credentials/i);
  });
});

describe('two devices of one account', () => {
  it('see each other’s task and note changes; another account sees none of them', async () => {
    const alice = await lab.newAccount();
    const bob = await lab.newAccount();
    const [first, second, other] = await Promise.all([lab.newDevice(), lab.newDevice(), lab.newDevice()]);
    const pageA = await openBoardOn(first);
    const pageB = await openBoardOn(second);
    const pageC = await openBoardOn(other);
    await signInThroughPanel(pageA, alice);
    await signInThroughPanel(pageB, alice);
    await signInThroughPanel(pageC, bob);

    const id = await addTask(pageA, 'from the first device');
    await eventually(() => titles(pageB)).toEqual(['from the first device']);
    await pageB.evaluate((taskId) => window.__QUORVEL_TEST_HOOKS__!.updateTaskTitle(taskId, 'renamed on the second'), id);
    await eventually(() => titles(pageA)).toEqual(['renamed on the second']);

    await pageA.evaluate(async () => {
      const notes = window.__QUORVEL_TEST_HOOKS__!.scribble!;
      await notes.loaded();
      notes.setPageText('inbox', 'a note from the first device');
    });
    const inboxText = (page: Page) =>
      page.evaluate(() =>
        window.__QUORVEL_TEST_HOOKS__!.scribble!.getWorkspace()
          .pages.find((held) => held.id === 'inbox')!
          .document.lines.map((line) => line.text)
          .join('\n')
      );
    await eventually(() => inboxText(pageB)).toBe('a note from the first device');

    await pageA.waitForTimeout(1000);
    expect(await titles(pageC)).toEqual([]);
    expect(await inboxText(pageC)).toBe('');
    expect(await lab.rowsOf(bob)).toEqual([]);
  });

  it('a quick run of settings changes ends at the last value on both pages and in the account', async () => {
    const alice = await lab.newAccount();
    const pageA = await openBoardOn(await lab.newDevice());
    const pageB = await openBoardOn(await lab.newDevice());
    await signInThroughPanel(pageA, alice);
    await signInThroughPanel(pageB, alice);
    await pageA.getByRole('button', { name: 'Open settings' }).click();
    const sheet = pageA.getByRole('dialog', { name: 'Settings' });
    await sheet.waitFor();
    const run = ['emerald', 'amber', 'violet', 'rose', 'teal'];
    await sheet.getByRole('button', { name: `${run[0]} accent` }).scrollIntoViewIfNeeded();
    for (const accent of run) await sheet.getByRole('button', { name: `${accent} accent` }).click();
    const accentOf = (page: Page) => page.locator('html').getAttribute('data-accent');
    await eventually(() => accentOf(pageB)).toBe('teal');
    await eventually(async () => (await lab.backend.sql<{ accent: string }>("select payload->>'accentColor' as accent from user_settings where user_id = $1", [alice.id]))[0]?.accent).toBe('teal');
    await pageA.waitForTimeout(1500);
    expect(await accentOf(pageA)).toBe('teal');
    expect(await accentOf(pageB)).toBe('teal');
  });

  it('a forged broadcast carrying a task changes nothing', async () => {
    const alice = await lab.newAccount();
    const mallory = await lab.newAccount();
    const pageA = await openBoardOn(await lab.newDevice());
    await signInThroughPanel(pageA, alice);
    await addTask(pageA, 'real task');
    await eventually(() => lab.rowsOf(alice)).toEqual(['real task']);

    // Anyone signed in may send on the account's public topic; the page must not believe it.
    const channel = mallory.client.channel(`tasks:${alice.id}`);
    const planted = {
      id: 'f0000000-0000-4000-8000-000000000001',
      title: 'planted',
      dueDate: null,
      isCompleted: false,
      completedAt: null,
      createdAt: new Date().toISOString(),
      sortOrder: 0,
      recurrence: 'none',
      ink: null
    };
    await expect(
      channel.send({ type: 'broadcast', event: 'task-refresh', payload: { change: { type: 'UPSERT', task: planted }, source: 'x' } })
    ).resolves.toBe('ok');
    const [realId] = await pageA.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().map((task) => task.id));
    await expect(
      channel.send({ type: 'broadcast', event: 'task-refresh', payload: { change: { type: 'DELETE', id: realId }, source: 'x' } })
    ).resolves.toBe('ok');
    await pageA.waitForTimeout(1500);
    expect(await titles(pageA)).toEqual(['real task']);
    await mallory.client.removeChannel(channel);
  });
});

describe('a fresh device signing in', () => {
  it('shows the account’s tasks and keeps the account’s notes', async () => {
    const account = await lab.newAccount();
    const notes = JSON.stringify({
      version: 1,
      activePageId: 'inbox',
      pages: [
        {
          id: 'inbox',
          title: 'Inbox',
          document: { version: 2, lines: [{ id: 'l1', text: 'kept in the account', ink: null }] },
          createdAt: '2026-01-01T00:00:00.000Z',
          updatedAt: '2026-01-01T00:00:00.000Z'
        }
      ]
    });
    await account.client.from('scribbles').upsert({ user_id: account.id, content: notes, updated_at: '2026-01-01T00:00:00.000Z' });
    await account.client.from('tasks').upsert({
      id: 'a0000000-0000-4000-8000-000000000001',
      user_id: account.id,
      title: 'from the account',
      is_completed: false,
      created_at: '2026-01-01T00:00:00.000Z',
      sort_order: 0
    });
    const page = await openBoardOn(await lab.newDevice());
    await signInThroughPanel(page, account);
    await eventually(() => titles(page)).toEqual(['from the account']);
    await eventually(() =>
      page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.scribble!.getWorkspace().pages[0].document.lines.map((line) => line.text))
    ).toEqual(['kept in the account']);
    const [row] = await lab.backend.sql<{ content: string }>('select content from scribbles where user_id = $1', [account.id]);
    expect(row.content).toBe(notes);
  });
});

describe('the queue and failing requests', () => {
  it('a page closed while its request hangs loses nothing', async () => {
    const account = await lab.newAccount();
    const device = await lab.newDevice();
    const page = await openBoardOn(device);
    await signInThroughPanel(page, account);
    await lab.backend.setFault('rest:tasks:POST', { kind: 'hang' });
    await addTask(page, 'sent while hanging');
    await eventually(async () => (await queueOf(page)).mutations?.length).toBe(1);
    await page.close();
    await lab.backend.clearFaults();
    expect(await lab.rowsOf(account)).toEqual([]);

    const again = await openBoardOn(device);
    await eventually(() => signedIn(again)).toBe('Manage sync account');
    await eventually(() => lab.rowsOf(account)).toEqual(['sent while hanging']);
    await eventually(() => titles(again)).toEqual(['sent while hanging']);
  });

  it('a permanently refused change moves to the failed list and the next one still goes', async () => {
    const account = await lab.newAccount();
    const page = await openBoardOn(await lab.newDevice());
    await signInThroughPanel(page, account);
    await lab.backend.setFault('rest:tasks:POST', { kind: 'sqlstate', code: '23514', message: 'refused by a check', times: 1 });
    await addTask(page, 'refused');
    await addTask(page, 'accepted');
    await eventually(() => lab.rowsOf(account)).toEqual(['accepted']);
    // The row is committed before the page has the reply that takes it off the queue.
    await eventually(async () => (await queueOf(page)).mutations).toEqual([]);
    const queue = await queueOf(page);
    expect(queue.failed?.map((entry) => entry.mutation.task?.title)).toEqual(['refused']);

    await page.getByRole('button', { name: 'Open settings' }).click();
    await page.getByRole('button', { name: 'Refresh sync status' }).click();
    await page.getByText('1 task change refused by the server').waitFor();
  });

  it('a reorder of a task created offline replays without a partial row', async () => {
    const account = await lab.newAccount();
    const page = await openBoardOn(await lab.newDevice());
    const ids = [await addTask(page, 'one'), await addTask(page, 'two')];
    await page.evaluate((order) => window.__QUORVEL_TEST_HOOKS__!.reorderNoDateTasks(order), [...ids].reverse());
    await signInThroughPanel(page, account);
    const rows = () =>
      lab.backend.sql<{ title: string; created_at: string | null }>(
        'select title, created_at from tasks where user_id = $1 order by sort_order, title',
        [account.id]
      );
    await eventually(async () => (await rows()).map((row) => row.title)).toEqual(['two', 'one']);
    await eventually(async () => (await queueOf(page)).mutations?.length).toBe(0);
    expect((await rows()).every((row) => row.created_at !== null)).toBe(true);
  });

  it('with the backend killed mid-flush, every change arrives exactly once and nothing local is lost', async () => {
    const account = await lab.newAccount();
    const page = await openBoardOn(await lab.newDevice());
    const made = Array.from({ length: 300 }, (_, index) => `change ${String(index).padStart(3, '0')}`);
    await page.evaluate(async (list) => {
      for (const title of list) await window.__QUORVEL_TEST_HOOKS__!.addTask(title);
    }, made);
    // The first request (a batch of upserts) is written but its answer is lost, so the page sends
    // those changes again one by one; whatever it sends after that stays unanswered, so requests
    // are in flight when the backend dies (however fast the page would have sent the rest).
    await lab.backend.setFault('rest:tasks:POST', { kind: 'drop', when: 'after', times: 1 });
    await lab.backend.setFault('rest:tasks', { kind: 'hang' });
    await signInThroughPanel(page, account);
    await expect.poll(async () => (await lab.rowsOf(account)).length, { timeout: 15_000, interval: 20 }).toBeGreaterThan(0);
    await lab.backend.kill();
    const left = (await queueOf(page)).mutations?.length ?? 0;
    expect(left, 'the flush was still running when the backend died').toBeGreaterThan(0);
    await lab.backend.clearFaults();
    await lab.backend.restart();
    await page.getByRole('button', { name: 'Open settings' }).click();
    const syncNow = page.getByRole('button', { name: 'Sync now' });
    await eventually(() => syncNow.isEnabled()).toBe(true);
    await syncNow.click();
    await eventually(() => lab.rowsOf(account), 30_000).toEqual(made);
    const counts = await lab.backend.sql<{ n: string }>('select count(*) as n from tasks where user_id = $1', [account.id]);
    expect(Number(counts[0].n)).toBe(made.length);
    expect(await titles(page)).toEqual(made);
    await eventually(async () => (await queueOf(page)).mutations?.length).toBe(0);
  });
});

describe('changes queued under another account', () => {
  it('wait for the user instead of going to the account that signs in next', async () => {
    const alice = await lab.newAccount();
    const bob = await lab.newAccount();
    const page = await openBoardOn(await lab.newDevice());
    await signInThroughPanel(page, alice);
    await signOutInSettings(page);
    await addTask(page, 'made after alice left');
    await signInThroughPanel(page, bob);
    await page.waitForTimeout(1500);
    expect(await lab.rowsOf(bob)).toEqual([]);
    const sheet = await openSyncStatus(page);
    await sheet.getByText('Changes made while another account was signed in are waiting.').waitFor();
    await sheet.getByRole('button', { name: 'Send to this account' }).click();
    await eventually(() => lab.rowsOf(bob)).toEqual(['made after alice left']);
    expect(await lab.rowsOf(alice)).toEqual([]);
  });
});

describe('callback links', () => {
  it('a link carrying someone else’s tokens is not adopted', async () => {
    const victim = await lab.newDevice();
    const page = await openBoardOn(victim);
    await eventually(() => signedIn(page)).toBe('Sign in to enable sync');
    const { board, token, stored } = await followForeignTokenLink(victim, await lab.newAccount());
    expect(await signedIn(board)).toBe('Sign in to enable sync');
    expect(stored).not.toContain(token);
  });

  it('the callback page forwards its query and fragment to the app’s link', async () => {
    const page = await openPage(await lab.newDevice(), '/auth/callback?code=abc&x=%20y#frag=1');
    await page.getByText('Confirming your account…').waitFor();
    await expect(page.getByRole('group', { name: 'Deep link' }).textContent()).resolves.toBe('quorvel://auth/callback?code=abc&x=%20y#frag=1');
  });
});

// Hosted sync when the backend refuses, stalls or loses things, in real Chromium against the local
// test backend (real PostgreSQL, with its fault switches): nothing the user wrote is lost, and what
// could not be done is shown in the window.
import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import {
  accountButton,
  addTask,
  eventually,
  followForeignTokenLink,
  openBoardOn,
  openSyncStatus,
  PASSWORD,
  signedIn,
  queueOf,
  signInThroughPanel,
  signOutInSettings,
  labForThisFile,
  titles,
  type Account
} from './sync-lab';

const lab = labForThisFile();

const refusedTitles = async (page: Page) => ((await queueOf(page)).failed ?? []).map((entry) => entry.mutation.task?.title);

/** A signed-in device whose change "refused one" the backend refused for good (a check constraint). */
async function deviceWithARefusal(): Promise<{ account: Account; device: BrowserContext; page: Page }> {
  const account = await lab.newAccount();
  const device = await lab.newDevice();
  const page = await openBoardOn(device);
  await signInThroughPanel(page, account);
  await lab.backend.setFault('rest:tasks:POST', { kind: 'sqlstate', code: '23514', message: 'refused by a check', times: 1 });
  await addTask(page, 'refused one');
  await eventually(() => refusedTitles(page)).toEqual(['refused one']);
  await addTask(page, 'kept one');
  await eventually(() => lab.rowsOf(account)).toEqual(['kept one']);
  await eventually(async () => (await queueOf(page)).mutations).toEqual([]);
  await page.getByText('The sync service refused a task change. It is kept on this device').waitFor();
  return { account, device, page };
}

describe('a change the backend refused for good', () => {
  it.each<[string, (refused: { account: Account; device: BrowserContext; page: Page }) => Promise<Page>]>([
    [
      'a restart',
      async ({ device, page }) => {
        await page.close();
        return openBoardOn(device);
      }
    ],
    [
      'a change broadcast by another device',
      async ({ account, page }) => {
        const other = await openBoardOn(await lab.newDevice());
        await signInThroughPanel(other, account);
        await addTask(other, 'from the other device');
        await eventually(() => titles(page)).toContain('from the other device');
        return page;
      }
    ]
  ])('keeps its task in the local list through %s', async (_case, reread) => {
    const refused = await deviceWithARefusal();
    const page = await reread(refused);
    await eventually(() => titles(page)).toContain('kept one');
    await page.waitForTimeout(1000);
    expect(await titles(page)).toContain('refused one');
    expect(await refusedTitles(page)).toEqual(['refused one']);
  });

  it('can be kept on this device, sent again, or dismissed for the account’s copy', async () => {
    const { account, page } = await deviceWithARefusal();
    // The status follows the refusal by itself: no refresh is asked for.
    await page.getByRole('button', { name: 'Open settings' }).click();
    const sheet = page.getByRole('dialog', { name: 'Settings' });
    await sheet.getByText('1 task change refused by the server').waitFor();
    await sheet.getByRole('button', { name: 'Keep on this device' }).click();
    await sheet.getByText('1 refused task change kept on this device').waitFor();
    expect(await titles(page)).toEqual(['kept one', 'refused one']);

    await sheet.getByRole('button', { name: 'Try sending again' }).click();
    await eventually(() => lab.rowsOf(account)).toEqual(['kept one', 'refused one']);
    await sheet.getByText('All changes synced.').waitFor();
    expect(await refusedTitles(page)).toEqual([]);

    // Refused again and dismissed: the account's copy (without it) replaces the local one.
    await lab.backend.setFault('rest:tasks:POST', { kind: 'sqlstate', code: '23514', message: 'refused by a check', times: 1 });
    await addTask(page, 'refused again');
    await eventually(() => refusedTitles(page)).toEqual(['refused again']);
    await openSyncStatus(page);
    await sheet.getByRole('button', { name: 'Dismiss refused changes' }).click();
    await eventually(() => titles(page)).toEqual(['kept one', 'refused one']);
  });
});

describe('queue entries this page cannot send', () => {
  it('are set aside in the failed list, and the changes around them still reach the account', async () => {
    const account = await lab.newAccount();
    const device = await lab.newDevice();
    const first = await openBoardOn(device);
    await addTask(first, 'queued before');
    await first.close();
    // The queue file as a newer version or a hand edit might leave it: once, before the next page.
    await device.addInitScript(() => {
      if (localStorage.getItem('test:planted')) return;
      localStorage.setItem('test:planted', '1');
      const file = JSON.parse(localStorage.getItem('quorvel:task-mutations.json') ?? '{}');
      const odd = [{ type: 'archive', id: 'a0000000-0000-4000-8000-000000000001', queuedAt: 'x' }, { type: 'upsert', queuedAt: 'x' }, null];
      file.mutations = [...odd, ...(file.mutations ?? [])];
      localStorage.setItem('quorvel:task-mutations.json', JSON.stringify(file));
    });
    const page = await openBoardOn(device);
    await addTask(page, 'queued after');
    await signInThroughPanel(page, account);
    await eventually(() => lab.rowsOf(account)).toEqual(['queued after', 'queued before']);
    await eventually(async () => (await queueOf(page)).mutations).toEqual([]);
    expect(((await queueOf(page)).failed ?? []).map((entry) => entry.error)).toEqual([
      'Unsupported mutation type archive',
      'Malformed queued change (upsert without a task)',
      'Malformed queued change'
    ]);
    const sheet = await openSyncStatus(page);
    await sheet.getByText('3 task changes refused by the server').waitFor();
  });
});

describe('a backend that takes requests and never answers', () => {
  it('shows the local list at once, keeps changes queued, says it is not answering, and sends them once it answers', async () => {
    const account = await lab.newAccount();
    const device = await lab.newDevice({ requestTimeoutMs: 6000 });
    const first = await openBoardOn(device);
    await signInThroughPanel(first, account);
    await addTask(first, 'made before the stall');
    await eventually(() => lab.rowsOf(account)).toEqual(['made before the stall']);
    await first.close();

    // Every read and write of the tables now hangs: the start's read, the flush after the session
    // is found, and "Sync now", which joins that flush.
    await lab.backend.setFault('rest', { kind: 'hang' });
    const page = await openBoardOn(device);
    await eventually(() => titles(page), 3000).toEqual(['made before the stall']);
    await addTask(page, 'made during the stall');
    expect(await titles(page)).toEqual(['made before the stall', 'made during the stall']);

    const sheet = await openSyncStatus(page);
    await sheet.getByRole('button', { name: 'Sync now' }).click();
    await sheet.getByText('The sync service is not answering.').waitFor({ timeout: 30_000 });
    await eventually(() => sheet.getByRole('button', { name: 'Sync now' }).isEnabled(), 30_000).toBe(true);
    expect(((await queueOf(page)).mutations ?? []).length).toBe(1);
    expect(await lab.rowsOf(account)).toEqual(['made before the stall']);

    await lab.backend.clearFaults();
    await sheet.getByRole('button', { name: 'Sync now' }).click();
    await eventually(() => lab.rowsOf(account)).toEqual(['made before the stall', 'made during the stall']);
    await sheet.getByText('All changes synced.').waitFor();
    expect(await sheet.getByText('The sync service is not answering.').count()).toBe(0);
  });
});

describe('settings of two devices of one account', () => {
  it('follow each other again after a push whose echo was lost with the socket', async () => {
    const account = await lab.newAccount();
    const [pageA, pageB] = [await openBoardOn(await lab.newDevice()), await openBoardOn(await lab.newDevice())];
    await signInThroughPanel(pageA, account);
    await signInThroughPanel(pageB, account);
    const accentOf = (page: Page) => page.locator('html').getAttribute('data-accent');
    const pickAccent = async (page: Page, accent: string) => {
      const sheet = page.getByRole('dialog', { name: 'Settings' });
      if ((await sheet.count()) === 0) await page.getByRole('button', { name: 'Open settings' }).click();
      await sheet.getByRole('button', { name: `${accent} accent` }).click();
    };
    // Both follow the row: a change on one shows on the other.
    await pickAccent(pageB, 'amber');
    await eventually(() => accentOf(pageA)).toBe('amber');

    // A's next push waits for a lock on the row while the socket drops, so it lands while A hears
    // nothing: its echo is never sent.
    const holding = lab.backend.sql(
      'with locked as materialized (select 1 from user_settings where user_id = $1 for update) select pg_sleep(8) from locked',
      [account.id]
    );
    await eventually(async () => (await lab.backend.sql("select 1 from pg_stat_activity where wait_event = 'PgSleep'")).length).toBe(1);
    await pickAccent(pageA, 'violet');
    await eventually(async () => (await lab.backend.sql("select 1 from pg_stat_activity where wait_event_type = 'Lock'")).length).toBe(1);
    await lab.backend.setFault('realtime:websocket', { kind: 'drop' });
    await holding;
    const stored = async () =>
      (await lab.backend.sql<{ accent: string }>("select payload->>'accentColor' as accent from user_settings where user_id = $1", [account.id]))[0]?.accent;
    await eventually(stored).toBe('violet');
    await lab.backend.clearFaults();

    // Once the sockets are back (B has caught up with the row), B's change reaches A.
    await eventually(() => accentOf(pageB), 30_000).toBe('violet');
    await pickAccent(pageB, 'teal');
    await eventually(() => accentOf(pageA), 30_000).toBe('teal');
    expect(await stored()).toBe('teal');
  });
});

/** Replaces store files with damaged text before the device's next page starts (once). */
async function damageBeforeNextPage(device: BrowserContext, files: string[]): Promise<void> {
  await device.addInitScript((names) => {
    if (localStorage.getItem('test:damaged')) return;
    localStorage.setItem('test:damaged', '1');
    for (const name of names) localStorage.setItem(`quorvel:${name}`, '{"damaged');
  }, files);
}

describe('changes queued while signed out, after store files were damaged', () => {
  it.each([
    ['the session file', ['auth.json'], 'Changes made while another account was signed in are waiting.'],
    [
      'the session file and the owner record',
      ['auth.json', 'queue-owner.json'],
      'Changes are waiting on this device, and it no longer knows which account they were made under.'
    ]
  ])('wait for the user when another account signs in (damaged: %s)', async (_name, damaged, notice) => {
    const alice = await lab.newAccount();
    const bob = await lab.newAccount();
    const device = await lab.newDevice();
    const first = await openBoardOn(device);
    await signInThroughPanel(first, alice);
    await signOutInSettings(first);
    await addTask(first, 'made after alice left');
    await first.close();

    await damageBeforeNextPage(device, damaged);
    const page = await openBoardOn(device);
    await signInThroughPanel(page, bob);
    await page.getByRole('status').getByText(notice).waitFor();
    expect(await lab.rowsOf(bob)).toEqual([]);
    const sheet = await openSyncStatus(page);
    await sheet.getByText(notice).waitFor();
    await sheet.getByRole('button', { name: 'Send to this account' }).click();
    await eventually(() => lab.rowsOf(bob)).toEqual(['made after alice left']);
    expect(await lab.rowsOf(alice)).toEqual([]);
  });
});

describe('a sign-up confirmed at once', () => {
  it('leaves no wait behind: a crafted link with another account’s tokens is refused', async () => {
    const device = await lab.newDevice();
    const page = await openBoardOn(device);
    const email = `signed-up-${Date.now()}@example.com`;
    await accountButton(page).click();
    await page.getByRole('dialog', { name: 'Sign in to Quorvel' }).getByRole('button', { name: 'Need an account? Create one' }).click();
    const panel = page.getByRole('dialog', { name: 'Create your Quorvel account' });
    await panel.getByLabel('Email').fill(email);
    await panel.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await panel.getByLabel('Confirm password').fill(PASSWORD);
    await panel.getByRole('button', { name: 'Create account' }).click();
    await eventually(() => signedIn(page)).toBe('Manage sync account');

    const { board, token, stored } = await followForeignTokenLink(device, await lab.newAccount());
    expect(await signedIn(board)).toBe('Manage sync account');
    expect(stored).not.toContain(token);
    expect(stored).toContain(email);
  });
});

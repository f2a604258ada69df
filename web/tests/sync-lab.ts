// What the hosted-sync browser tests share: the local test backend and Chromium, accounts made as
// if on another device, and devices (browser contexts with store files of their own) whose page
// is pointed at the backend and driven as a user would drive it.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, vi } from 'vitest';
import { startBackend, type TestBackend } from './backend/index.mjs';
import { waitForBoard } from './board-page';
import { ORIGIN, serveBuild } from './serve-build';

export const PASSWORD = 'secret-pass-1';

export interface Account {
  email: string;
  id: string;
  client: SupabaseClient;
}

export interface DeviceOptions {
  viewport?: { width: number; height: number };
  /** A shorter time limit for hosted requests than a user's page has, so a stall ends quickly. */
  requestTimeoutMs?: number;
}

export const eventually = <T>(read: () => Promise<T> | T, timeout = 15_000) => expect.poll(read, { timeout, interval: 200 });

/** The backend's address as a test build may reach it (its policy admits `localhost` only). */
const pageBackendUrl = (url: string) => url.replace('//127.0.0.1:', '//localhost:');

// The test page's made-up origin counts as public to Chromium, which keeps it from loopback
// addresses; the app's real backend is a public host, so the check is switched off here only.
function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--no-first-run',
      '--disable-features=BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,LocalNetworkAccessChecks'
    ]
  });
}

export class SyncLab {
  backend!: TestBackend;
  browser!: Browser;
  readonly #contexts: BrowserContext[] = [];
  #users = 0;

  async start(): Promise<void> {
    [this.backend, this.browser] = await Promise.all([startBackend(), launchChromium()]);
  }

  async stop(): Promise<void> {
    await this.browser?.close();
    await this.backend?.stop();
  }

  /** Clears the faults and closes every device of the test. */
  async reset(): Promise<void> {
    await this.backend.clearFaults();
    for (const context of this.#contexts.splice(0)) await context.close();
  }

  /** A new confirmed account, with a signed-in client of its own in Node. */
  async newAccount(): Promise<Account> {
    const email = `user${++this.#users}-${Date.now()}@example.com`;
    const client = createClient(this.backend.url, this.backend.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
    const { data, error } = await client.auth.signUp({ email, password: PASSWORD });
    if (error || !data.session) throw error ?? new Error('sign-up gave no session');
    return { email, id: data.session.user.id, client };
  }

  /** A device: its own browser context (so its own store files), pointed at the local backend. */
  async newDevice({ viewport = { width: 420, height: 720 }, requestTimeoutMs }: DeviceOptions = {}): Promise<BrowserContext> {
    const context = await this.browser.newContext({ viewport, locale: 'en-US' });
    this.#contexts.push(context);
    await context.addInitScript(
      ([config]) => {
        localStorage.setItem('quorvel:test-backend', config);
        localStorage.setItem('quorvel.offline_notice_snooze_until', String(Date.now() + 86_400_000));
      },
      [JSON.stringify({ url: pageBackendUrl(this.backend.url), anonKey: this.backend.anonKey, requestTimeoutMs })]
    );
    return context;
  }

  /** The titles of the account's rows, in order. */
  async rowsOf(account: Account): Promise<string[]> {
    const rows = await this.backend.sql<{ title: string }>('select title from tasks where user_id = $1 order by title', [account.id]);
    return rows.map((row) => row.title);
  }
}

/** The lab of a test file: started before its tests, reset after each and stopped after all. */
export function labForThisFile(): SyncLab {
  vi.setConfig({ testTimeout: 120_000, hookTimeout: 90_000 });
  const lab = new SyncLab();
  beforeAll(() => lab.start());
  afterAll(() => lab.stop());
  afterEach(() => lab.reset());
  return lab;
}

export async function openPage(context: BrowserContext, path = '/'): Promise<Page> {
  const page = await context.newPage();
  await serveBuild(page);
  await page.goto(`${ORIGIN}${path}`);
  return page;
}

export async function openBoardOn(context: BrowserContext): Promise<Page> {
  const page = await openPage(context);
  await waitForBoard(page);
  return page;
}

export const accountButton = (page: Page) => page.locator('.titlebar__account');
export const signedIn = (page: Page) => accountButton(page).getAttribute('aria-label');

export async function signInThroughPanel(page: Page, account: Pick<Account, 'email'>): Promise<void> {
  await accountButton(page).click();
  const panel = page.getByRole('dialog', { name: 'Sign in to Quorvel' });
  await panel.waitFor();
  await panel.getByLabel('Email').fill(account.email);
  await panel.getByLabel('Password', { exact: true }).fill(PASSWORD);
  await panel.getByRole('button', { name: 'Sign in' }).click();
  await eventually(() => signedIn(page)).toBe('Manage sync account');
}

export async function signOutInSettings(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Open settings' }).click();
  await page.getByRole('button', { name: 'Sign out' }).click();
  await eventually(() => signedIn(page)).toBe('Sign in to enable sync');
  // Signing out offers the offline notice; it is dismissed as a user would.
  const notice = page.getByRole('button', { name: 'Dismiss offline notice' });
  if (await notice.count()) await notice.click();
}

/**
 * Opens on the device the callback page of a crafted link carrying `account`'s own tokens (as an
 * attacker would send it), lets it act, and opens the board again; gives that board, the access
 * token and what the session file holds then.
 */
export async function followForeignTokenLink(device: BrowserContext, account: Account): Promise<{ board: Page; token: string; stored: string }> {
  const { data } = await account.client.auth.getSession();
  const token = data.session!.access_token;
  const callback = await openPage(device, `/auth/callback#access_token=${token}&refresh_token=${data.session!.refresh_token}&type=signup`);
  await callback.getByText('Confirming your account…').waitFor();
  await callback.waitForTimeout(1000);
  const board = await openBoardOn(device);
  await board.waitForTimeout(500);
  const stored = await board.evaluate(() => localStorage.getItem('quorvel:auth.json') ?? '');
  return { board, token, stored };
}

export const titles = (page: Page) =>
  page.evaluate(() => window.__QUORVEL_TEST_HOOKS__!.getSnapshot().map((task) => task.title).sort());
export const addTask = (page: Page, title: string) =>
  page.evaluate(async (text) => (await window.__QUORVEL_TEST_HOOKS__!.addTask(text))!.id, title);

export interface StoredQueue {
  mutations?: unknown[];
  failed?: { mutation: { type?: string; task?: { title: string } }; error: string; kept?: boolean }[];
}

export const queueOf = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('quorvel:task-mutations.json') ?? '{}') as StoredQueue);

/** The settings sheet's "Account & Sync" block, opened and refreshed. */
export async function openSyncStatus(page: Page) {
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  if ((await sheet.count()) === 0) await page.getByRole('button', { name: 'Open settings' }).click();
  await sheet.waitFor();
  await page.getByRole('button', { name: 'Refresh sync status' }).click();
  return sheet;
}

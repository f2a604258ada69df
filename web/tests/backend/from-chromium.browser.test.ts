// The local test backend reached from real Chromium, the way the page reaches the hosted service:
// the client library's browser bundle on a page of another origin, so every request passes the
// browser's cross-origin (and local-network) checks, and realtime runs over the browser's own
// WebSocket.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumSession } from '../browser-session';
import { startBackend, type TestBackend } from './index.mjs';

const ORIGIN = 'http://quorvel.test';
// Chromium keeps pages of a public, non-secure origin (as the test origin counts) away from
// loopback addresses; the app's web view has no such rule, so the tests switch it off.
export const LOCAL_NETWORK_CHECKS = 'BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,LocalNetworkAccessChecks';
const LIBRARY = readFileSync(new URL('../../node_modules/@supabase/supabase-js/dist/umd/supabase.js', import.meta.url), 'utf8');

const chromium = chromiumSession([`--disable-features=${LOCAL_NETWORK_CHECKS}`]);
let backend: TestBackend;

beforeAll(async () => {
  backend = await startBackend();
});

afterAll(async () => {
  await backend?.stop();
});

async function openPage(): Promise<Page> {
  const page = await chromium.newPage();
  await page.route(`${ORIGIN}/**`, (route) =>
    new URL(route.request().url()).pathname === '/supabase.js'
      ? route.fulfill({ body: LIBRARY, contentType: 'text/javascript' })
      : route.fulfill({ body: '<!doctype html><script src="/supabase.js"></script>', contentType: 'text/html' })
  );
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(
    ([url, key]) => {
      const w = window as unknown as Record<string, any>;
      w.client = w.supabase.createClient(url, key);
    },
    [backend.url, backend.anonKey]
  );
  return page;
}

describe('the local backend from Chromium', () => {
  it('serves sign-up, table writes and reads, and realtime to a page of another origin', async () => {
    const [writer, watcher] = await Promise.all([openPage(), openPage()]);
    const email = `chromium-${Date.now()}@example.com`;
    const userId = await writer.evaluate(async (address) => {
      const client = (window as unknown as Record<string, any>).client;
      const { data, error } = await client.auth.signUp({ email: address, password: 'secret-1' });
      if (error) throw new Error(error.message);
      return data.user.id as string;
    }, email);

    await watcher.evaluate(async (address) => {
      const w = window as unknown as Record<string, any>;
      const { error } = await w.client.auth.signInWithPassword({ email: address, password: 'secret-1' });
      if (error) throw new Error(error.message);
      w.seen = [];
      await new Promise<void>((resolve, reject) =>
        w.client
          .channel('tasks-watch')
          .on('postgres_changes', { event: '*', schema: 'public', table: 'tasks' }, (p: any) => w.seen.push(p.new.title))
          .subscribe((status: string) => (status === 'SUBSCRIBED' ? resolve() : status === 'CHANNEL_ERROR' ? reject(new Error(status)) : 0))
      );
    }, email);

    // (A page of a non-secure origin has no crypto.randomUUID: the ids come from here.)
    const ids = [userId, crypto.randomUUID(), crypto.randomUUID(), crypto.randomUUID()];
    const written = await writer.evaluate(async ([id, taskId, otherTaskId, otherUser]) => {
      const client = (window as unknown as Record<string, any>).client;
      const row = { id: taskId, user_id: id, title: 'from Chromium', created_at: new Date().toISOString() };
      const upsert = await client.from('tasks').upsert(row, { onConflict: 'id' });
      const select = await client.from('tasks').select('title').order('created_at');
      const refused = await client.from('tasks').insert({ ...row, id: otherTaskId, user_id: otherUser });
      return { upsert: upsert.error, rows: select.data, refused: refused.error?.code };
    }, ids);
    expect(written).toEqual({ upsert: null, rows: [{ title: 'from Chromium' }], refused: '42501' });

    await expect.poll(() => watcher.evaluate(() => (window as unknown as Record<string, any>).seen), { timeout: 10_000 }).toEqual(['from Chromium']);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultWorkspace, parseWorkspace, serializeWorkspace, type ScribblePage } from '$lib/models/scribble';
import { ScribbleStore } from '$lib/stores/scribble.svelte';
import { createScribbleService } from './scribble.service';
import { MemoryStore, type StoreHandle } from './store-adapter';
import { createScribbleSyncQueue } from './sync/scribble-sync-queue';
import type { RemoteScribble } from './sync/supabase-scribble-adapter';
import { resetQueueOwner } from './sync/queue-owner';

const NOW = new Date('2026-03-10T09:00:00.000Z');

const page = (id: string, text: string, updatedAt: string): ScribblePage => ({
  id,
  title: id,
  document: { version: 2, lines: text.split('\n').map((line, index) => ({ id: `${id}-${index}`, text: line, ink: null })) },
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt
});

const BASE = defaultWorkspace('2026-01-01T00:00:00.000Z');
const workspace = (...pages: ScribblePage[]) => serializeWorkspace({ ...BASE, pages: [...BASE.pages, ...pages] });

const pageTexts = (content: string) =>
  Object.fromEntries(
    parseWorkspace(content, NOW.toISOString())
      .workspace.pages.filter((held) => held.id !== 'inbox' || held.document.lines.some((line) => line.text !== ''))
      .map((held) => [held.id, held.document.lines.map((line) => line.text).join('\n')])
  );

/** The account's hosted row, with every push recorded. */
class Hosted {
  row: RemoteScribble | null = null;
  pushes: string[] = [];
  signedIn = false;
  fetch = async () => {
    if (!this.signedIn) throw new Error('No active Supabase session');
    return this.row;
  };
  persist = async (content: string, updatedAt: string) => {
    if (!this.signedIn) throw new Error('No active Supabase session');
    this.pushes.push(content);
    this.row = { content, updatedAt };
  };
  subscribe = async () => () => {};
}

function device(hosted: Hosted) {
  const files = new Map<string, MemoryStore>();
  const openStore = async (name: string): Promise<StoreHandle> => {
    if (!files.has(name)) files.set(name, new MemoryStore());
    return files.get(name)!;
  };
  const now = () => NOW;
  const queue = createScribbleSyncQueue({ openStore, persist: hosted.persist, now });
  const service = createScribbleService({
    openStore,
    now,
    configured: () => true,
    remote: { fetch: hosted.fetch, persist: hosted.persist, subscribe: hosted.subscribe },
    queue: { add: queue.queueScribbleMutation, flush: queue.flushScribbleMutations, list: queue.listScribbleMutations, drop: queue.dropScribbleMutation }
  });
  const store = new ScribbleStore({ service, storage: () => null, now });
  return { service, store, queue };
}

beforeEach(() => {
  resetQueueOwner();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('signing in merges the notes with the account before pushing', () => {
  it('a fresh device keeps the account’s notes and pushes nothing', async () => {
    const hosted = new Hosted();
    hosted.row = { content: workspace(page('plans', 'ship it', '2026-03-01T00:00:00.000Z')), updatedAt: '2026-03-01T00:00:00.000Z' };
    const { service, store } = device(hosted);
    await store.load();
    hosted.signedIn = true;
    await service.flushScribbleQueue(); // the flush that follows a sign-in comes first
    store.followAccount({ kind: 'signed-in', accountId: 'u1' });
    await vi.waitFor(() => expect(pageTexts(serializeWorkspace(store.current))).toEqual({ plans: 'ship it' }));
    expect(hosted.pushes).toEqual([]);
  });

  it('another account taking the place of the signed-in one is merged with before anything is pushed to it', async () => {
    const hosted = new Hosted();
    hosted.row = { content: workspace(page('plans', 'ship it', '2026-03-01T00:00:00.000Z')), updatedAt: '2026-03-01T00:00:00.000Z' };
    hosted.signedIn = true;
    const { store } = device(hosted);
    await store.load();
    store.followAccount({ kind: 'signed-in', accountId: 'u1' });
    await vi.waitFor(() => expect(pageTexts(serializeWorkspace(store.current))).toEqual({ plans: 'ship it' }));
    hosted.row = { content: workspace(page('trips', 'lisbon', '2026-03-02T00:00:00.000Z')), updatedAt: '2026-03-02T00:00:00.000Z' };
    store.followAccount({ kind: 'switched', accountId: 'u2', previousId: 'u1' });
    await vi.waitFor(() => expect(pageTexts(serializeWorkspace(store.current))).toEqual({ plans: 'ship it', trips: 'lisbon' }));
    expect(pageTexts(hosted.row.content)).toEqual({ plans: 'ship it', trips: 'lisbon' });
  });

  it('an offline page and the account’s page both survive, and the merge is pushed once', async () => {
    const hosted = new Hosted();
    hosted.row = { content: workspace(page('plans', 'ship it', '2026-03-01T00:00:00.000Z')), updatedAt: '2026-03-01T00:00:00.000Z' };
    const { service, store, queue } = device(hosted);
    await store.load();
    store.setText('written on the train');
    await vi.waitFor(async () => expect((await queue.listScribbleMutations()).length).toBe(1));
    hosted.signedIn = true;
    await service.flushScribbleQueue();
    expect(hosted.pushes).toHaveLength(1);
    expect(pageTexts(hosted.pushes[0])).toEqual({ inbox: 'written on the train', plans: 'ship it' });
    expect(await queue.listScribbleMutations()).toEqual([]);
  });

  it.each([
    ['the account’s copy is newer', '2026-03-05T00:00:00.000Z', '2026-03-01T00:00:00.000Z', 'account text'],
    ['the device’s copy is newer', '2026-03-01T00:00:00.000Z', '2026-03-05T00:00:00.000Z', 'device text']
  ])('a page both hold keeps the later change when %s', async (_name, hostedAt, localAt, winner) => {
    const hosted = new Hosted();
    hosted.signedIn = true;
    hosted.row = { content: workspace(page('p', 'account text', hostedAt)), updatedAt: hostedAt };
    const { service } = device(hosted);
    const merged = await service.reconcileWithHosted(workspace(page('p', 'device text', localAt)));
    expect(pageTexts(merged!.content)).toEqual({ p: winner });
    expect(hosted.pushes.length).toBe(winner === 'device text' ? 1 : 0);
  });

  it.each([
    ['the same copy of the page', '2026-03-01T00:00:00.000Z', 'account text', 0],
    ['an older copy of the page', '2026-02-01T00:00:00.000Z', 'account text', 0],
    ['a newer copy of the page', '2026-03-05T00:00:00.000Z', 'device text', 1]
  ])('a device’s open workspace holding %s stores the text it hands over', async (_name, localAt, winner, pushes) => {
    const hosted = new Hosted();
    hosted.signedIn = true;
    const hostedAt = '2026-03-01T00:00:00.000Z';
    hosted.row = { content: workspace(page('p', 'account text', hostedAt)), updatedAt: hostedAt };
    const { service } = device(hosted);
    const text = localAt === hostedAt ? 'account text' : 'device text';
    const open = parseWorkspace(workspace(page('p', text, localAt)), NOW.toISOString()).workspace;
    const merged = await service.reconcileWithHosted(open);
    expect(hosted.pushes).toHaveLength(pushes);
    if (pushes === 0) expect(merged).toMatchObject({ content: hosted.row.content, updatedAt: hostedAt });
    expect(serializeWorkspace(merged!.workspace)).toBe(merged!.content);
    expect(pageTexts(merged!.content)).toEqual({ p: winner });
    hosted.signedIn = false; // the load answers from the device's file
    expect(await service.loadScribble()).toMatchObject({ content: merged!.content, updatedAt: merged!.updatedAt });
  });

  it('an account without a row takes the device’s notes, but never a pristine pad', async () => {
    const hosted = new Hosted();
    hosted.signedIn = true;
    const { service } = device(hosted);
    await service.reconcileWithHosted(serializeWorkspace(defaultWorkspace(NOW.toISOString())));
    expect(hosted.pushes).toEqual([]);
    await service.reconcileWithHosted(workspace(page('p', 'mine', NOW.toISOString())));
    expect(hosted.pushes.map(pageTexts)).toEqual([{ p: 'mine' }]);
  });
});

describe('the scribble queue', () => {
  it('keeps only the newest text by write time', async () => {
    const hosted = new Hosted();
    const { queue } = device(hosted);
    await queue.queueScribbleMutation('second', '2026-03-02T00:00:00.000Z');
    await queue.queueScribbleMutation('first', '2026-03-01T00:00:00.000Z');
    expect((await queue.listScribbleMutations()).map((entry) => entry.content)).toEqual(['second']);
    await queue.queueScribbleMutation('third', '2026-03-03T00:00:00.000Z');
    expect((await queue.listScribbleMutations()).map((entry) => entry.content)).toEqual(['third']);
  });

  it('keeps its entry when the push fails', async () => {
    const hosted = new Hosted();
    const { queue } = device(hosted);
    await queue.queueScribbleMutation('text', '2026-03-02T00:00:00.000Z');
    await expect(queue.flushScribbleMutations()).rejects.toThrow('No active Supabase session');
    expect(await queue.listScribbleMutations()).toHaveLength(1);
  });
});

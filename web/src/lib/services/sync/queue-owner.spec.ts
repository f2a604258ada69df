// @vitest-environment jsdom
// Whose queued changes wait: the owner kept in its own file (or, from an older version, beside the
// session), a device nobody signed in on, an owner record lost while changes wait, and a change
// queued early in a first start.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Owner = typeof import('./queue-owner');

const seed = (files: Record<string, Record<string, unknown>>) => {
  for (const [name, values] of Object.entries(files)) localStorage.setItem(`quorvel:${name}`, JSON.stringify(values));
};
const stored = (name: string) => JSON.parse(localStorage.getItem(`quorvel:${name}`) ?? '{}');

const QUEUED = { mutations: [{ type: 'delete', id: 'a0000000-0000-4000-8000-000000000001', queuedAt: 'x' }] };

async function loadOwner(waiting: boolean): Promise<Owner> {
  if (waiting) seed({ 'task-mutations.json': QUEUED });
  const owner = await import('./queue-owner');
  await owner.loadQueueOwner();
  return owner;
}

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('the account queued changes belong to, as the page starts', () => {
  it.each<[string, Record<string, Record<string, unknown>>, boolean, string, string | null]>([
    ['an owner kept in its own file', { 'queue-owner.json': { owner: 'alice' } }, true, 'bob', 'another-account'],
    ['the same owner signing in again', { 'queue-owner.json': { owner: 'alice' } }, true, 'alice', null],
    ['an owner an older version kept beside the session', { 'auth.json': { 'quorvel-queue-owner': 'alice' } }, true, 'bob', 'another-account'],
    ['a device nobody signed in on', { 'queue-owner.json': { owner: null } }, true, 'bob', null],
    ['a first start with nothing queued', {}, false, 'bob', null],
    ['an owner record lost while changes wait', {}, true, 'alice', 'unknown-owner'],
    ['an owner record lost along with the session', { 'auth.json': {} }, true, 'bob', 'unknown-owner']
  ])('%s', async (_name, files, waiting, account, hold) => {
    seed(files);
    const owner = await loadOwner(waiting);
    expect(owner.accountSignedIn(account)).toBe(hold !== null);
    expect(owner.queueHold.current).toBe(hold);
  });

  it('moves an owner kept beside the session to its own file', async () => {
    seed({ 'auth.json': { 'quorvel-queue-owner': 'alice', session: 'kept' } });
    await loadOwner(true);
    expect(stored('queue-owner.json')).toEqual({ owner: 'alice' });
    expect(stored('auth.json')).toEqual({ session: 'kept' });
  });

  it('keeps the account that signs in where the session is not', async () => {
    let owner = await loadOwner(false);
    owner.accountSignedIn('alice');
    await vi.waitFor(() => expect(stored('queue-owner.json')).toEqual({ owner: 'alice' }));
    localStorage.removeItem('quorvel:auth.json');
    vi.resetModules();
    owner = await loadOwner(true);
    expect(owner.accountSignedIn('bob')).toBe(true);
  });

  it.each([
    ['a task change', async () => (await import('./task-sync-queue')).enqueueTaskMutation({ type: 'delete', id: 'a0000000-0000-4000-8000-000000000002' })],
    ['a notes text', async () => (await import('./scribble-sync-queue')).queueScribbleMutation('text', '2026-01-01T00:00:00.000Z')]
  ])('takes %s queued before the owner was first read for this device’s own', async (_name, queue) => {
    await queue();
    const owner = await import('./queue-owner');
    await owner.loadQueueOwner();
    expect(owner.accountSignedIn('bob')).toBe(false);
  });
});

// @vitest-environment jsdom
// The task store over the native bridge (a fake shell): a failed load is recorded as failed, never
// as an empty list; a locked database is tried again by itself; a change made only in part shows
// what the database holds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeCommand, type FakeShell } from '$lib/shell/fake-shell';

type Tasks = typeof import('./tasks.svelte');

const ID = '6f9c1d2e-3b4a-4c5d-8e7f-0a1b2c3d4e5f';
const row = (changes: Record<string, unknown> = {}) => ({
  id: ID,
  title: 'water plants',
  due_date: '2026-01-13T08:00:00.000Z',
  is_completed: false,
  created_at: '2026-01-01T08:00:00.000Z',
  sort_order: 0,
  recurrence: 'daily',
  ink: null,
  priority: 'next',
  ...changes
});

let fake: FakeShell;
let store: Tasks;

async function start(commands: Record<string, FakeCommand>): Promise<void> {
  fake = installFakeShell({ log_debug_command: () => null, ...commands });
  store = await import('./tasks.svelte');
  await store.taskStore.start();
}

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(new Date('2026-01-14T09:00:00.000Z'));
  (window as { __QUORVEL_SUPPRESS_REMOTE_SYNC__?: boolean }).__QUORVEL_SUPPRESS_REMOTE_SYNC__ = true;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  fake.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading the task list', () => {
  it('records a locked database as a failure and tries again by itself until it loads', async () => {
    const answers: (() => unknown)[] = [
      () => Promise.reject('database is locked'),
      () => Promise.reject('database is locked'),
      () => [row()]
    ];
    await start({ get_tasks: () => answers.shift()!() });
    expect(store.taskStore.load).toMatchObject({ status: 'failed', error: 'database is locked', retrying: true });
    expect(store.taskStore.getSnapshot()).toEqual([]);

    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.commandNames().filter((name) => name === 'get_tasks')).toHaveLength(2);
    expect(store.taskStore.load.status).toBe('failed');
    await vi.advanceTimersByTimeAsync(1999); // the next wait is twice as long
    expect(fake.commandNames().filter((name) => name === 'get_tasks')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.taskStore.load).toMatchObject({ status: 'loaded', error: null, retrying: false });
    expect(store.taskStore.getSnapshot().map((task) => task.title)).toEqual(['water plants']);
  });

  it('does not retry a damaged database by itself, but does when asked', async () => {
    const damaged = 'failed to read task: file is not a database (a copy was kept as tasks.sqlite3.unreadable-20260114T090000Z)';
    let reply: () => unknown = () => Promise.reject(damaged);
    await start({ get_tasks: () => reply() });
    expect(store.taskStore.load).toMatchObject({ status: 'failed', error: damaged, retrying: false });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.commandNames().filter((name) => name === 'get_tasks')).toHaveLength(1);

    reply = () => [row()];
    await store.taskStore.refreshTasks();
    expect(store.taskStore.load.status).toBe('loaded');
    expect(store.taskStore.getSnapshot()).toHaveLength(1);
  });
});

describe('completing a recurring task whose next date cannot be set', () => {
  it('shows the task completed, as the database holds it, and passes the error on', async () => {
    await start({
      get_tasks: () => [row()],
      toggle_task_completion_command: () => row({ is_completed: true, completed_at: '2026-01-14T09:00:00.000Z' }),
      reschedule_recurring_task_command: () => Promise.reject('failed to reschedule task: disk I/O error')
    });
    await expect(store.taskStore.toggleComplete(ID)).rejects.toThrow('next date could not be set: failed to reschedule task: disk I/O error');
    expect(store.taskStore.getSnapshot()).toMatchObject([{ id: ID, isCompleted: true, dueDate: '2026-01-13T08:00:00.000Z' }]);
  });
});

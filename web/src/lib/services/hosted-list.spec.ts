// @vitest-environment jsdom
// The account's list replaces the local copy only when nothing changed here while it was read, and
// the local copy is written after the list is shown, before any later local work.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
import type { UiTask } from '$lib/models/task';

vi.mock('./sync/task-sync-queue', async (original) => ({
  ...(await original<typeof import('./sync/task-sync-queue')>()),
  syncOrQueue: vi.fn(async () => {}),
  flushTaskQueue: vi.fn(async () => {}),
  listTaskMutations: vi.fn(async () => [])
}));
vi.mock('./sync/supabase-task-adapter', async (original) => ({
  ...(await original<typeof import('./sync/supabase-task-adapter')>()),
  fetchRemoteTasks: vi.fn()
}));

type Service = typeof import('./task.service');
let service: Service;
let remote: typeof import('./sync/supabase-task-adapter');
let queue: typeof import('./sync/task-sync-queue');
const hosted = [makeTask('from the account'), makeTask('also from the account', { sortOrder: 1 })];

beforeEach(async () => {
  localStorage.clear();
  // A build that names a backend (a test build pointed at one); the requests themselves are faked.
  localStorage.setItem('quorvel:test-backend', JSON.stringify({ url: 'http://localhost:9', anonKey: 'test-key' }));
  vi.resetModules();
  service = await import('./task.service');
  remote = await import('./sync/supabase-task-adapter');
  queue = await import('./sync/task-sync-queue');
  vi.mocked(remote.fetchRemoteTasks).mockResolvedValue(hosted);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

const cachedTitles = (): string[] =>
  (JSON.parse(localStorage.getItem('quorvel:web-tasks.json') ?? '{}').tasks ?? []).map((task: UiTask) => task.title);

/** Holds the read of the account's list until `release` is called. */
function holdRead(): () => void {
  let release!: () => void;
  vi.mocked(remote.fetchRemoteTasks).mockImplementationOnce(
    () => new Promise((resolve) => (release = () => resolve(hosted)))
  );
  return () => release();
}

describe("the account's list", () => {
  it('is kept when nothing changed, and written to the local copy only after it is shown', async () => {
    const loaded = await service.taskService.loadTasks();
    expect(loaded.hosted).toBe(true);
    expect(loaded.keep()).toBe(true);
    expect(cachedTitles()).toEqual([]);
    expect((await service.taskService.loadLocalTasks()).map((task) => task.title)).toEqual(hosted.map((task) => task.title));
  });

  it('comes before a change made right after it was kept', async () => {
    const loaded = await service.taskService.loadTasks();
    expect(loaded.keep()).toBe(true);
    await service.taskService.createTask('made after');
    expect(cachedTitles()).toEqual(['made after', ...hosted.map((task) => task.title)]);
  });

  it.each([
    ['a change started while it was read', async () => void (await service.taskService.createTask('made meanwhile'))],
    ['a change queued while it was read', async () => void (await queue.enqueueTaskMutation({ type: 'delete', id: hosted[0].id }))]
  ])('is not kept after %s', async (_name, change) => {
    const release = holdRead();
    const reading = service.taskService.loadTasks();
    await vi.waitFor(() => expect(remote.fetchRemoteTasks).toHaveBeenCalled());
    await change();
    release();
    const loaded = await reading;
    expect(loaded.keep()).toBe(false);
    expect(cachedTitles()).not.toContain(hosted[0].title);
  });

  it('is not kept while a change is still being made', async () => {
    const loaded = await service.taskService.loadTasks();
    const making = service.taskService.createTask('still being made');
    expect(loaded.keep()).toBe(false);
    await making;
    expect(cachedTitles()).toEqual(['still being made']);
  });

  it('is not read while changes wait in the queue: the local copy is shown', async () => {
    vi.mocked(queue.listTaskMutations).mockResolvedValueOnce([{ type: 'delete', id: hosted[0].id, queuedAt: 'x' }]);
    await service.taskService.createTask('waiting to be sent');
    const loaded = await service.taskService.loadTasks();
    expect(loaded.hosted).toBe(false);
    expect(loaded.tasks.map((task) => task.title)).toEqual(['waiting to be sent']);
    expect(loaded.keep()).toBe(true);
  });
});

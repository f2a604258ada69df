// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import type { TaskRow, UiTask } from '$lib/models/task';

process.env.TZ = 'Europe/Berlin';

vi.mock('./sync/task-sync-queue', async (original) => ({
  ...(await original<typeof import('./sync/task-sync-queue')>()),
  syncOrQueue: vi.fn(async () => {})
}));

vi.mock('./sync/supabase-client', async (original) => ({
  ...(await original<typeof import('./sync/supabase-client')>()),
  backendConfig: vi.fn(() => null)
}));


type Service = typeof import('./task.service');
type SyncQueue = typeof import('./sync/task-sync-queue');

const local = (y: number, m: number, d: number, h = 9, min = 0) => new Date(y, m - 1, d, h, min);
const NOW = local(2026, 1, 14, 10);
const ID = '0b6f9c5e-8f51-4c0e-9d43-6f0f1b4f2a11';

let service: Service;
let sync: SyncQueue;
let fake: FakeShell | undefined;

// Each test is a fresh page: the cache handle and the resolved shell functions live per page.
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  vi.resetModules();
  service = await import('./task.service');
  sync = await import('./sync/task-sync-queue');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  fake?.remove();
  fake = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function cachedTasks(): UiTask[] {
  return JSON.parse(localStorage.getItem('quorvel:web-tasks.json') ?? '{}').tasks ?? [];
}

describe('in a plain browser', () => {
  it('keeps all of ten creations started together, each with its own sort stamp', async () => {
    const created = await Promise.all(
      Array.from({ length: 10 }, (_, i) => service.taskService.createTask(`task ${i}`))
    );
    expect(new Set(created.map((task) => task.id)).size).toBe(10);
    const cached = cachedTasks();
    expect(cached.map((task) => task.title).sort()).toEqual(created.map((task) => task.title).sort());
    expect(cached.map((task) => task.sortOrder).sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect((await service.taskService.loadTasks()).tasks.length).toBe(10);
  });

  it('keeps concurrent changes of different kinds to the same list', async () => {
    const first = await service.taskService.createTask('first');
    await Promise.all([
      service.taskService.updateTaskTitle(first.id, 'renamed'),
      service.taskService.updateTaskInk(first.id, 'forest'),
      service.taskService.createTask('second'),
      service.taskService.updateTaskDueDate(first.id, local(2026, 1, 15).toISOString())
    ]);
    const [second, renamed] = cachedTasks();
    expect(second.title).toBe('second');
    expect(renamed).toMatchObject({ title: 'renamed', ink: 'forest', dueDate: local(2026, 1, 15).toISOString() });
  });

  it('puts new tasks first with the next sort stamp and copies a duplicate with its title', async () => {
    const first = await service.taskService.createTask('water plants', local(2026, 1, 15).toISOString(), 'daily', 'forest');
    expect(first).toMatchObject({ sortOrder: 0, isCompleted: false, completedAt: null, createdAt: NOW.toISOString() });
    const second = await service.taskService.createTask('call mom');
    expect(second.sortOrder).toBe(1);
    const copy = await service.taskService.duplicateTask(first.id);
    expect(copy).toMatchObject({ title: 'water plants', recurrence: 'daily', ink: 'forest', sortOrder: 2 });
    expect(copy.id).not.toBe(first.id);
    expect(cachedTasks().map((task) => task.id)).toEqual([copy.id, second.id, first.id]);
  });

  it('reopens a long-overdue recurring task at its first occurrence after now', async () => {
    const task = await service.taskService.createTask('stretch', local(2025, 11, 1).toISOString(), 'daily');
    const toggled = await service.taskService.toggleTaskCompletion(task.id);
    expect(toggled).toMatchObject({ isCompleted: false, completedAt: null, dueDate: local(2026, 1, 15).toISOString() });
  });

  it('completes a task with an unknown recurrence plainly', async () => {
    const task = await service.taskService.createTask('odd', local(2026, 1, 10).toISOString(), 'custom:year:1');
    const toggled = await service.taskService.toggleTaskCompletion(task.id);
    expect(toggled).toMatchObject({ isCompleted: true, completedAt: NOW.toISOString(), dueDate: local(2026, 1, 10).toISOString() });
    expect(await service.taskService.toggleTaskCompletion(task.id)).toMatchObject({ isCompleted: false, completedAt: null });
  });

  it('sets the sort stamps of the listed tasks only', async () => {
    const a = await service.taskService.createTask('a');
    const b = await service.taskService.createTask('b');
    const c = await service.taskService.createTask('c');
    await service.taskService.updateTaskSortOrder([c.id, a.id]);
    const stamps = Object.fromEntries(cachedTasks().map((task) => [task.title, task.sortOrder]));
    expect(stamps).toEqual({ a: 1, b: b.sortOrder, c: 0 });
  });

  it.each([
    ['updateTaskTitle', (s: Service['taskService']) => s.updateTaskTitle('missing', 'x')],
    ['updateTaskRecurrence', (s: Service['taskService']) => s.updateTaskRecurrence('missing', 'daily')],
    ['updateTaskInk', (s: Service['taskService']) => s.updateTaskInk('missing', 'ember')],
    ['updateTaskDueDate', (s: Service['taskService']) => s.updateTaskDueDate('missing', null)],
    ['toggleTaskCompletion', (s: Service['taskService']) => s.toggleTaskCompletion('missing')],
    ['duplicateTask', (s: Service['taskService']) => s.duplicateTask('missing')]
  ])('%s of an unknown id fails and syncs nothing', async (_name, call) => {
    await expect(call(service.taskService)).rejects.toThrow('Task "missing" not found');
    expect(sync.syncOrQueue).not.toHaveBeenCalled();
  });

  it('deletes a cached task and syncs it, but ignores an unknown id', async () => {
    const task = await service.taskService.createTask('gone');
    vi.mocked(sync.syncOrQueue).mockClear();
    await service.taskService.deleteTask('missing');
    expect(sync.syncOrQueue).not.toHaveBeenCalled();
    await service.taskService.deleteTask(task.id);
    expect(cachedTasks()).toEqual([]);
    expect(sync.syncOrQueue).toHaveBeenCalledTimes(1);
  });

  it('refuses import and export, which need the desktop', async () => {
    await expect(service.taskService.importTasks()).rejects.toThrow('Importing tasks needs the desktop runtime.');
    await expect(service.taskService.exportTasks()).rejects.toThrow('Exporting tasks needs the desktop runtime.');
  });

  it('clears the cache on reset and reports the hosted clear as failed', async () => {
    await service.taskService.createTask('a');
    expect(await service.taskService.resetTasksEverywhere()).toEqual({ remoteCleared: false });
    expect(cachedTasks()).toEqual([]);
  });

  it('normalises what replaces the cache', async () => {
    await service.taskService.replaceLocalTasks([
      { id: ID, title: 't', dueDate: null, isCompleted: true, completedAt: null, createdAt: '2026-01-10T10:00:00+01:00', sortOrder: 4, recurrence: 'none', ink: ' ' }
    ]);
    expect(cachedTasks()).toEqual([
      { id: ID, title: 't', dueDate: null, isCompleted: true, completedAt: '2026-01-10T09:00:00.000Z', createdAt: '2026-01-10T09:00:00.000Z', sortOrder: 4, recurrence: 'none', ink: null }
    ]);
  });
});

describe('inside the desktop shell', () => {
  const row = (changes: Partial<TaskRow> = {}): TaskRow => ({
    id: ID,
    title: 'stretch',
    due_date: local(2025, 11, 1).toISOString(),
    is_completed: false,
    completed_at: null,
    created_at: '2025-10-01T08:00:00+00:00',
    sort_order: -3,
    recurrence: 'daily',
    ink: 'ember',
    priority: 'next',
    ...changes
  });

  it('creates a task with both due-date keys and traces the call without waiting', async () => {
    fake = installFakeShell({
      log_debug_command: () => null,
      create_task_command: (args) => row({ title: args.title as string, due_date: args.dueDate as string })
    });
    const due = local(2026, 1, 15, 15).toISOString();
    const task = await service.taskService.createTask('call mom', due, 'none', 'ember');
    expect(fake.calls).toEqual([
      { cmd: 'log_debug_command', args: { message: `taskService.createTask dueDate=${due}` } },
      { cmd: 'create_task_command', args: { title: 'call mom', dueDate: due, due_date: due, recurrence: 'none', ink: 'ember' } }
    ]);
    expect(task).toMatchObject({ title: 'call mom', dueDate: due, sortOrder: -3, ink: 'ember' });
    expect(sync.syncOrQueue).toHaveBeenCalledTimes(1);
  });

  it('reschedules a completed long-overdue recurring task at its first occurrence after now', async () => {
    const next = local(2026, 1, 15).toISOString();
    fake = installFakeShell({
      toggle_task_completion_command: () => row({ is_completed: true, completed_at: '2026-01-14T09:00:00+00:00' }),
      reschedule_recurring_task_command: (args) => row({ due_date: args.dueDate as string })
    });
    const task = await service.taskService.toggleTaskCompletion(ID);
    expect(fake.calls[1]).toEqual({ cmd: 'reschedule_recurring_task_command', args: { id: ID, dueDate: next, due_date: next } });
    expect(task).toMatchObject({ isCompleted: false, dueDate: next });
  });

  it('reports a completed recurring task as completed when its next date cannot be set', async () => {
    fake = installFakeShell({
      toggle_task_completion_command: () => row({ is_completed: true, completed_at: '2026-01-14T09:00:00+00:00' }),
      reschedule_recurring_task_command: () => Promise.reject('failed to reschedule task: disk I/O error')
    });
    const failure = await service.taskService.toggleTaskCompletion(ID).catch((error: unknown) => error);
    expect(failure).toMatchObject({
      name: 'PartialTaskChangeError',
      message: 'Task completed, but its next date could not be set: failed to reschedule task: disk I/O error',
      task: { id: ID, isCompleted: true, completedAt: '2026-01-14T09:00:00+00:00' }
    });
    expect(sync.syncOrQueue).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['an unknown recurrence', row({ is_completed: true, recurrence: 'custom:year:1' })],
    ['no recurrence', row({ is_completed: true, recurrence: 'none' })]
  ])('completes a task with %s plainly, stamping the time when the reply has none', async (_name, reply) => {
    fake = installFakeShell({ toggle_task_completion_command: () => reply });
    const task = await service.taskService.toggleTaskCompletion(ID);
    expect(fake.commandNames()).toEqual(['toggle_task_completion_command']);
    expect(task).toMatchObject({ isCompleted: true, completedAt: NOW.toISOString() });
  });

  it('fails with the command text and queues nothing when a command fails', async () => {
    fake = installFakeShell({ update_task_title_command: () => Promise.reject('failed to update task: disk full') });
    await expect(service.taskService.updateTaskTitle(ID, 'x')).rejects.toBe('failed to update task: disk full');
    expect(sync.syncOrQueue).not.toHaveBeenCalled();
  });

  // [case, backend configured, warnings]
  it.each([
    ['without a backend, nothing but the native list is read', false, []],
    [
      'with a backend whose list cannot be had, the native list is the fallback',
      true,
      ['[taskService] Remote task fetch failed, falling back to local cache:']
    ]
  ])('loads the native list: %s', async (_, configured, warnings) => {
    const client = await import('./sync/supabase-client');
    if (configured) vi.mocked(client.backendConfig).mockReturnValue({ url: 'http://localhost:9', anonKey: 'key', requestTimeoutMs: 20_000 });
    fake = installFakeShell({ get_tasks: () => [row(), { id: 'b', title: 'b', is_completed: true, created_at: 'x' }] });
    const { tasks } = await service.taskService.loadTasks();
    expect(tasks.map((task) => [task.id, task.recurrence, task.ink])).toEqual([
      [ID, 'daily', 'ember'],
      ['b', 'none', null]
    ]);
    if (!configured) expect(fake.commandNames()).toEqual(['get_tasks']);
    expect(vi.mocked(console.warn).mock.calls.map((call) => call[0])).toEqual(warnings);
  });

  it('reports a failed local clear after still trying the hosted clear, keeping the queues', async () => {
    fake = installFakeShell({ clear_tasks_command: () => Promise.reject('failed to clear tasks: locked') });
    await expect(service.taskService.resetTasksEverywhere()).rejects.toThrow('failed to clear tasks: locked');
    expect(fake.commandNames()).toEqual(['clear_tasks_command']);
  });
});

describe('the task backend', () => {
  it('stays the one chosen at the first operation, whichever runtime appears later', async () => {
    const kept = await service.taskService.createTask('kept in the browser');
    fake = installFakeShell({ get_tasks: () => [] });
    expect((await service.taskService.loadTasks()).tasks.map((task) => task.id)).toEqual([kept.id]);
    expect(fake.calls).toEqual([]);
  });

  it('sends every operation of a page that started in the shell as a command', async () => {
    fake = installFakeShell({ update_task_ink_command: () => Promise.reject('no such task') });
    await expect(service.taskService.updateTaskInk(ID, 'forest')).rejects.toBe('no such task');
    fake.remove();
    await expect(service.taskService.updateTaskInk(ID, 'forest')).rejects.toThrow('"update_task_ink_command"');
    expect(cachedTasks()).toEqual([]);
  });
});

describe('pruneTaskQueue', () => {
  const good = { id: ID, title: 't' } as UiTask;
  const storedQueue = () => JSON.parse(localStorage.getItem('quorvel:task-mutations.json') ?? '{}').mutations;
  // Written through the queue itself: its file handle lives as long as the queue module.
  const seedQueue = (entries: unknown[]) => sync.replaceTaskQueue(entries as never);

  it('drops entries with ids that are not task ids and writes the queue back', async () => {
    const entries = [
      { type: 'upsert', task: { ...good, id: 'local-1' }, queuedAt: 'x' },
      { type: 'delete', id: 'nope', queuedAt: 'x' },
      { type: 'sort', ids: [ID, 'bad-sort'], queuedAt: 'x' },
      { type: 'replaceAll', tasks: [good, { ...good, id: 'bad-all' }], queuedAt: 'x' },
      { type: 'clear', queuedAt: 'x' },
      { type: 'upsert', task: good, queuedAt: 'x' },
      // Entries of no known shape are the flush's to set aside.
      { type: 'archive', id: 'nope', queuedAt: 'x' },
      null
    ];
    await seedQueue(entries);
    const kept = await service.pruneTaskQueue();
    expect(kept).toEqual([entries[4], entries[5], entries[6], entries[7]]);
    expect(storedQueue()).toEqual(kept);
    expect(vi.mocked(console.warn).mock.calls.map((call) => call[0])).toEqual([
      '[taskService] Dropping queued upsert for invalid id "local-1".',
      '[taskService] Dropping queued delete for invalid id "nope".',
      '[taskService] Dropping queued sort mutation due to invalid id "bad-sort".',
      '[taskService] Dropping queued replaceAll mutation due to invalid id "bad-all".'
    ]);
  });

  it('keeps a change queued while it runs', async () => {
    await seedQueue([{ type: 'delete', id: 'nope', queuedAt: 'x' }]);
    const pruning = service.pruneTaskQueue();
    const queued = sync.enqueueTaskMutation({ type: 'upsert', task: good });
    await Promise.all([pruning, queued]);
    expect(storedQueue()).toEqual([expect.objectContaining({ type: 'upsert', task: good })]);
  });

  it('leaves a clean queue unwritten', async () => {
    await seedQueue([{ type: 'clear', queuedAt: 'x' }]);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    await service.pruneTaskQueue();
    expect(setItem).not.toHaveBeenCalled();
  });
});

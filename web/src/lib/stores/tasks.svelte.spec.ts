// @vitest-environment jsdom
// The store runs over the real task service in browser mode (the cache in local storage).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';

process.env.TZ = 'Asia/Kolkata';

type Tasks = typeof import('./tasks.svelte');

const local = (d: number, h = 9, min = 0) => new Date(2026, 0, d, h, min);
const NOW = local(14, 10);

let store: Tasks;
let telemetry: { event: string; params: Record<string, unknown> }[];
const recordTelemetry = (event: Event) => telemetry.push((event as CustomEvent).detail);

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  vi.resetModules();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  store = await import('./tasks.svelte');
  (await import('./test-hooks')).installTestHooks(store.taskStore);
  await store.taskStore.start();
  telemetry = [];
  window.addEventListener('quorvel_telemetry', recordTelemetry);
});

afterEach(() => {
  window.removeEventListener('quorvel_telemetry', recordTelemetry);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function titles(): string[] {
  return store.taskStore.getSnapshot().map((task) => task.title);
}

describe('taskStore actions', () => {
  it('ignores a blank title', async () => {
    expect(await store.taskStore.addTask('   ')).toBeUndefined();
    expect(titles()).toEqual([]);
    expect(telemetry).toEqual([]);
  });

  it('adds tasks in page order and awards fresh ink to the first task of the local day only', async () => {
    await store.taskStore.replaceTasks([makeTask('yesterday', { createdAt: local(13, 23).toISOString(), sortOrder: 5 })]);
    const first = await store.taskStore.addTask('  water plants  ', { dueDate: local(15).toISOString() });
    expect(first?.title).toBe('water plants');
    await store.taskStore.addTask('second today', { ink: 'violet' });
    expect(titles()).toEqual(['water plants', 'yesterday', 'second today']);
    expect(telemetry.map((entry) => [entry.event, entry.params])).toEqual([
      ['fresh_ink_awarded', { task_id: first!.id, ink_color: 'indigo', created_at: NOW.toISOString() }]
    ]);
  });

  it('keeps the order on a title change and re-sorts on other changes', async () => {
    const a = (await store.taskStore.addTask('a'))!;
    await store.taskStore.addTask('b', { dueDate: local(20).toISOString() });
    await store.taskStore.updateTaskTitle(a.id, ' z ');
    expect(titles()).toEqual(['b', 'z']);
    await store.taskStore.setTaskDueDate(a.id, local(16).toISOString());
    expect(titles()).toEqual(['z', 'b']);
    await store.taskStore.toggleComplete(a.id);
    expect(titles()).toEqual(['b', 'z']);
  });

  it('reorders undated tasks by the given ids', async () => {
    const [a, b, c] = [await store.taskStore.addTask('a'), await store.taskStore.addTask('b'), await store.taskStore.addTask('c')];
    await store.taskStore.reorderNoDateTasks([c!.id, a!.id, b!.id]);
    expect(titles()).toEqual(['c', 'a', 'b']);
    await store.taskStore.refreshTasks();
    expect(titles()).toEqual(['c', 'a', 'b']);
  });

  it('rethrows a failed action for the caller to tell, logging nothing itself, and leaves the list as it was', async () => {
    await store.taskStore.addTask('kept');
    await expect(store.taskStore.toggleComplete('missing')).rejects.toThrow('Task "missing" not found');
    expect(console.error).not.toHaveBeenCalled();
    expect(titles()).toEqual(['kept']);
  });

  it('empties the list when all tasks are cleared', async () => {
    await store.taskStore.addTask('a');
    expect(await store.taskStore.clearAllTasks()).toEqual({ remoteCleared: false });
    expect(titles()).toEqual([]);
  });

  it('defines read-only test hooks that act on the same list', async () => {
    const hooks = window.__QUORVEL_TEST_HOOKS__!;
    await hooks.addTask('from a hook');
    expect(hooks.getSnapshot().map((task) => task.title)).toEqual(['from a hook']);
    expect(Object.getOwnPropertyDescriptor(window, '__QUORVEL_TEST_HOOKS__')).toMatchObject({ writable: false, configurable: true });
  });

  it('tells subscribers of every new list', async () => {
    const seen: string[][] = [];
    const stop = store.tasks.subscribe((list) => seen.push(list.map((task) => task.title)));
    await store.taskStore.addTask('a');
    stop();
    await store.taskStore.addTask('b');
    expect(seen).toEqual([[], ['a']]);
  });
});

describe('applyRealtimeChange', () => {
  it('adds an unknown task, replaces a known one, and ignores a delete of an unknown id', async () => {
    const held = (await store.taskStore.addTask('held'))!;
    const incoming = makeTask('incoming', { dueDate: local(15).toISOString() });
    await store.taskStore.applyRealtimeChange({ type: 'UPSERT', task: incoming });
    expect(titles()).toEqual(['incoming', 'held']);
    await store.taskStore.applyRealtimeChange({ type: 'UPSERT', task: { ...held, title: 'held, renamed', dueDate: local(14, 12).toISOString() } });
    expect(titles()).toEqual(['held, renamed', 'incoming']);
    await store.taskStore.applyRealtimeChange({ type: 'DELETE', id: 'not-here' });
    expect(titles()).toEqual(['held, renamed', 'incoming']);
    await store.taskStore.applyRealtimeChange({ type: 'DELETE', id: incoming.id });
    expect(titles()).toEqual(['held, renamed']);
  });

  it('reads the account’s list on a refresh, joining a refresh under way and reading once more after it', async () => {
    await store.taskStore.addTask('a');
    const { taskService } = await import('$lib/services/task.service');
    const read = vi
      .spyOn(taskService, 'loadHostedTasks')
      .mockImplementation(async () => ({ tasks: [makeTask('from the account')], hosted: true, keep: () => true }));
    const first = store.taskStore.applyRealtimeChange({ type: 'REFRESH', reason: 'broadcast' });
    const second = store.taskStore.applyRealtimeChange({ type: 'REFRESH', reason: 'broadcast' });
    const third = store.taskStore.applyRealtimeChange({ type: 'REFRESH', reason: 'broadcast' });
    expect(second).toBe(first);
    expect(third).toBe(first);
    await first;
    expect(read).toHaveBeenCalledTimes(2);
    expect(titles()).toEqual(['from the account']);
  });

  it('keeps the list as it is when there is no account’s list to read', async () => {
    await store.taskStore.addTask('a');
    await store.taskStore.applyRealtimeChange({ type: 'UPSERT', task: makeTask('only in the list') });
    await store.taskStore.applyRealtimeChange({ type: 'REFRESH', reason: 'broadcast' });
    expect(titles()).toEqual(['a', 'only in the list']);
  });
});

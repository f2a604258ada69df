// @vitest-environment jsdom
// The card over the real store and task service in browser mode (the cache in local storage).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toTaskRow } from '$lib/models/task';
import { makeTask } from '$lib/models/task.fixtures';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { onToast } from '$lib/services/toast';

type Card = typeof import('./card-controller.svelte');

let card: Card;
let toasts: string[];
let stopToasts: () => void;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  localStorage.clear();
  vi.resetModules();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
  card = await import('./card-controller.svelte');
  toasts = [];
  stopToasts = onToast((message) => toasts.push(message));
});

let fake: FakeShell | null = null;

afterEach(() => {
  fake?.remove();
  fake = null;
  stopToasts();
  vi.restoreAllMocks();
});

describe('a completion that fails', () => {
  it.each([
    ['completing', false, 'Could not complete the task.'],
    ['reopening', true, 'Could not move the task back to active.']
  ])('when %s is logged once and told to the user', async (_name, isCompleted, toast) => {
    // The task is not in the cache, so the store's action fails.
    const controller = new card.CardController(makeTask('gone', { isCompleted }));
    await controller.toggleCompletion();
    expect(error.mock.calls.map((args: unknown[]) => args[0])).toEqual(['Failed to toggle task completion:']);
    expect(toasts).toEqual([toast]);
    expect([controller.shown.isCompleted, controller.ticking]).toEqual([isCompleted, false]);
  });
});

describe('a schedule the core stores only in part', () => {
  it('shows the date the store now holds, not the one before, and tells the user once', async () => {
    const task = makeTask('water plants', { dueDate: '2026-03-12T09:00:00.000Z' });
    fake = installFakeShell({
      update_task_due_date_command: ({ id, dueDate }) => toTaskRow({ ...task, id: id as string, dueDate: dueDate as string }),
      update_task_recurrence_command: () => Promise.reject('failed to write task: disk I/O error')
    });
    const controller = new card.CardController(task);
    await controller.saveSchedule({ dueDate: '2026-03-13T16:00:00.000Z', recurrence: 'weekly' });
    expect([controller.shown.dueDate, controller.shown.recurrence]).toEqual(['2026-03-13T16:00:00.000Z', 'none']);
    expect(error.mock.calls).toEqual([['Failed to set due date:', 'failed to write task: disk I/O error']]);
    expect(toasts).toEqual(['Could not change the due date.']);
  });
});

// @vitest-environment jsdom
// The card over the real store and task service in browser mode (the cache in local storage).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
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

afterEach(() => {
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
    expect(error.mock.calls.map((args: unknown[]) => args[0])).toEqual(['[taskStore] Failed to toggle task completion:']);
    expect(toasts).toEqual([toast]);
    expect([controller.shown.isCompleted, controller.ticking]).toEqual([isCompleted, false]);
  });
});

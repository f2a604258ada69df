import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
import type { UiTask } from '$lib/models/task';
import { ADD_FAILED_MESSAGE, ComposerController, ComposerDraft } from './composer.svelte';

process.env.TZ = 'Europe/London';

const NOW = new Date(2026, 0, 14, 10, 0);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let addTask: ReturnType<typeof vi.fn>;
let showToast: ReturnType<typeof vi.fn>;
let created: { id: string }[];
let settings: { inkCount: number; inkFilter: string };
let composer: ComposerController;
let caret: number | null | undefined;

beforeEach(() => {
  addTask = vi.fn(async (title: string) => makeTask(title));
  showToast = vi.fn();
  created = [];
  settings = { inkCount: 4, inkFilter: 'all' };
  composer = new ComposerController({
    addTask,
    showToast,
    settings: () => settings,
    onTaskCreated: (detail) => created.push(detail),
    now: () => NOW
  });
  caret = undefined;
});

afterEach(() => {
  vi.restoreAllMocks();
});

function type(text: string, at = text.length): void {
  composer.text = text;
  composer.updateQuery(at);
}

function press(key: string, extra: { isComposing?: boolean; keyCode?: number } = {}) {
  return composer.keydown({ key, ...extra }, (restored) => (caret = restored));
}

describe('submitting', () => {
  it('creates one task for two Enters while the first is still being created', async () => {
    const pending = deferred<UiTask>();
    addTask.mockReturnValueOnce(pending.promise);
    type('call mom tomorrow 3pm');
    expect(press('Enter')).toBe('handled');
    expect(press('Enter')).toBe('handled');
    await composer.submit();
    expect(addTask).toHaveBeenCalledTimes(1);
    expect(addTask).toHaveBeenCalledWith('call mom', {
      dueDate: new Date(2026, 0, 15, 15).toISOString(),
      recurrence: 'none',
      ink: null
    });
    pending.resolve(makeTask('call mom', { id: 'new-id' }));
    await vi.waitFor(() => expect(composer.text).toBe(''));
    expect(created).toEqual([{ id: 'new-id' }]);
    type('next one');
    press('Enter');
    await vi.waitFor(() => expect(addTask).toHaveBeenCalledTimes(2));
  });

  it('keeps text typed while the task was being created', async () => {
    const pending = deferred<UiTask>();
    addTask.mockReturnValueOnce(pending.promise);
    type('first');
    const submitting = composer.submit();
    type('second');
    pending.resolve(makeTask('first'));
    await submitting;
    expect(composer.text).toBe('second');
  });

  it.each([
    ['an Enter flagged as composing', { isComposing: true }],
    ['an Enter with the composition key code', { keyCode: 229 }]
  ])('does not submit on %s', (_name, extra) => {
    type('にほんご');
    expect(press('Enter', extra)).toBe('ignored');
    expect(addTask).not.toHaveBeenCalled();
  });

  it('does not submit on the Enter that follows the end of a composition, only on a later one', async () => {
    type('かな');
    composer.compositionStart();
    expect(press('Enter')).toBe('ignored');
    composer.compositionEnd();
    expect(press('Enter')).toBe('ignored');
    expect(addTask).not.toHaveBeenCalled();
    await new Promise((resolve) => setTimeout(resolve, 0));
    press('Enter');
    expect(addTask).toHaveBeenCalledTimes(1);
  });

  it('keeps the text and tells the user when creating fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    addTask.mockRejectedValueOnce('failed to create task: disk full');
    type('#red buy milk');
    expect(await composer.submit()).toBeUndefined();
    expect(composer.text).toBe('#red buy milk');
    expect(showToast).toHaveBeenCalledWith(ADD_FAILED_MESSAGE);
    expect(console.error).toHaveBeenCalledWith('[AddTaskInput] Failed to add task:', 'failed to create task: disk full');
    expect(created).toEqual([]);
  });

  it('does nothing for a blank field', async () => {
    type('   ');
    await composer.submit();
    expect(addTask).not.toHaveBeenCalled();
  });

  it('gives untagged tasks the ink the list is filtered by', async () => {
    settings.inkFilter = 'lagoon';
    type('water plants');
    await composer.submit();
    expect(addTask).toHaveBeenCalledWith('water plants', expect.objectContaining({ ink: 'lagoon' }));
  });
});

describe('the # menu', () => {
  it('offers the palette for a bare # and only Forest for #g', () => {
    type('buy milk #');
    expect(composer.menuOpen).toBe(true);
    expect(composer.suggestions.map((s) => s.inkId)).toEqual(['ember', 'lagoon', 'violet', 'forest']);
    type('buy milk #g');
    expect(composer.suggestions.map((s) => s.label)).toEqual(['Forest']);
  });

  it('takes the highlighted ink on Enter, removes the token, and uses the ink on the next submit', async () => {
    type('buy #g milk', 6);
    expect(press('Enter')).toBe('handled');
    expect(composer).toMatchObject({ text: 'buy milk', chosenInk: 'forest', tagQuery: null, menuOpen: false });
    expect(caret).toBe(4);
    expect(addTask).not.toHaveBeenCalled();
    type('buy milk tomorrow');
    await composer.submit();
    expect(addTask).toHaveBeenCalledWith('buy milk', expect.objectContaining({ ink: 'forest' }));
    expect(composer.chosenInk).toBeNull();
  });

  it('wraps the highlighted row both ways and starts over on a new query', () => {
    type('#');
    press('ArrowUp');
    expect(composer.highlighted).toBe(3);
    press('ArrowDown');
    expect(composer.highlighted).toBe(0);
    press('ArrowDown');
    type('#e');
    expect(composer.highlighted).toBe(0);
    press('Tab');
    expect(composer.chosenInk).toBe('ember');
  });

  it('closes on Escape without touching the text', () => {
    type('call #vi');
    expect(press('Escape')).toBe('handled');
    expect(composer).toMatchObject({ text: 'call #vi', menuOpen: false });
  });

  it('submits on Enter when the query has no suggestions', async () => {
    type('#sky plan trip', 4);
    expect(composer.menuOpen).toBe(false);
    press('Enter');
    await vi.waitFor(() => expect(addTask).toHaveBeenCalledWith('#sky plan trip', expect.objectContaining({ ink: null })));
  });

  it('opens for no # glued to a word', () => {
    type('a#red');
    expect(composer.menuOpen).toBe(false);
  });
});

describe('the draft kept by the main page', () => {
  it('outlives the composer until a successful submit', async () => {
    const draft = new ComposerDraft();
    const deps = { addTask, showToast, settings: () => settings, now: () => NOW, draft };
    const first = new ComposerController(deps);
    first.text = 'buy milk #g';
    first.updateQuery(first.text.length);
    first.choose(0);

    // The Tasks tab was left and opened again: a new composer over the same draft.
    const second = new ComposerController(deps);
    expect(second).toMatchObject({ text: 'buy milk ', chosenInk: 'forest' });
    addTask.mockRejectedValueOnce(new Error('disk full'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await second.submit();
    expect(draft).toMatchObject({ text: 'buy milk ', chosenInk: 'forest' });
    await second.submit();
    expect(addTask).toHaveBeenLastCalledWith('buy milk', { dueDate: null, recurrence: 'none', ink: 'forest' });
    expect(draft).toMatchObject({ text: '', chosenInk: null });
  });
});

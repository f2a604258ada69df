import { JSDOM } from 'jsdom';
import { describe, expect, it, vi } from 'vitest';
import type { TabId } from '$lib/components/titlebar/titlebar-tabs';
import {
  bannerFor,
  CALENDAR_MONTH,
  coachMarkFor,
  DEMO_LOADED_KEY,
  ONBOARDING_STATUS_KEY,
  SCRIBBLE_EDITOR,
  taskCardSelector,
  Tour,
  type TourHost,
  type TourView
} from './tour.svelte';

class MemoryStorage {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
}

function makeTour(stored: Record<string, string> = {}, addTask: TourHost['addTask'] = async () => ({}), syncAvailable = true) {
  const storage = new MemoryStorage();
  for (const [key, value] of Object.entries(stored)) storage.setItem(key, value);
  const toasts: string[] = [];
  let tab: TabId = 'tasks';
  let filter = 'all';
  const host = {
    selectTab: vi.fn((next: TabId) => (tab = next)),
    focusComposer: vi.fn(async () => {}),
    focusScribble: vi.fn(async () => {}),
    openSettings: vi.fn(),
    closeSettingsAndAccount: vi.fn(),
    openAuth: vi.fn(),
    syncAvailable: () => syncAvailable,
    inkFilter: () => filter,
    setInkFilter: vi.fn((value: string) => (filter = value)),
    addTask: vi.fn(addTask),
    toast: (message: string) => toasts.push(message),
    now: () => new Date(2026, 2, 10, 10, 0),
    storage: () => storage as unknown as Storage
  } satisfies TourHost;
  return { tour: new Tour(host), host, storage, toasts, tab: () => tab, filter: () => filter };
}

describe('the tour at start', () => {
  it.each([
    [null, true, 'idle', 'pending'],
    ['pending', true, 'idle', 'pending'],
    ['something else', true, 'idle', 'something else'],
    ['completed', false, 'idle', 'completed'],
    ['skipped', false, 'idle', 'skipped'],
    ['in-progress', false, 'task-demo', 'in-progress']
  ])('stored %j: welcome card %j, step %j, stored after %j', (stored, welcome, step, after) => {
    const { tour, storage } = makeTour(stored === null ? {} : { [ONBOARDING_STATUS_KEY]: stored });
    expect(tour.welcomeOpen).toBe(welcome);
    expect(tour.step).toBe(step);
    expect(tour.resumed).toBe(stored === 'in-progress');
    expect(storage.getItem(ONBOARDING_STATUS_KEY)).toBe(after);
  });

  it('logs, and shows the card, when storage cannot be read', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = { ...makeTour().host, storage: () => { throw new Error('denied'); } } as unknown as TourHost;
    const tour = new Tour(host);
    expect(tour.welcomeOpen).toBe(true);
    expect(warn).toHaveBeenCalledWith('Unable to read onboarding state', expect.any(Error));
    warn.mockRestore();
  });
});

describe('the welcome card', () => {
  it('skipping closes it and stores "skipped"', () => {
    const { tour, storage } = makeTour();
    tour.dismissWelcome();
    expect([tour.welcomeOpen, tour.step, storage.getItem(ONBOARDING_STATUS_KEY)]).toEqual([false, 'idle', 'skipped']);
  });

  it('starting twice loads the demo day once, with exactly its two tasks', async () => {
    const { tour, host, storage, toasts } = makeTour();
    await Promise.all([tour.start(), tour.start()]);
    await tour.start();
    expect(host.addTask.mock.calls.map(([title]) => title)).toEqual(['Plan today in Quorvel', 'Weekly review (repeat)']);
    expect(storage.getItem(DEMO_LOADED_KEY)).toBe('1');
    expect([tour.step, tour.welcomeOpen, storage.getItem(ONBOARDING_STATUS_KEY)]).toEqual(['task-demo', false, 'in-progress']);
    expect(toasts.filter((toast) => toast.startsWith('Demo day loaded'))).toHaveLength(1);
  });

  it('a demo day loaded earlier is not loaded again', async () => {
    const { tour, host } = makeTour({ [DEMO_LOADED_KEY]: '1' });
    await tour.start();
    expect(host.addTask).not.toHaveBeenCalled();
  });

  it.each([
    ['the first task', 'Plan today in Quorvel'],
    ['the second task', 'Weekly review (repeat)']
  ])('a demo day that failed at %s stays not loaded, and trying again adds each task once', async (_name, failing) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const added: string[] = [];
    let fail = true;
    const { tour, toasts } = makeTour({}, async (title) => {
      if (fail && title === failing) throw new Error('disk full');
      added.push(title);
      return {};
    });
    await tour.loadDemoDay();
    expect([tour.demoLoaded, tour.demoLoading]).toEqual([false, false]);
    expect(toasts).toEqual(['Could not load demo tasks. Try again.']);
    fail = false;
    await tour.loadDemoDay();
    expect(tour.demoLoaded).toBe(true);
    expect(added).toEqual(['Plan today in Quorvel', 'Weekly review (repeat)']);
    error.mockRestore();
  });
});

describe('the tour steps', () => {
  it.each([
    ['ink then filter', ['ink', 'filter']],
    ['filter then ink', ['filter', 'ink']],
    ['ink, "all", then filter', ['ink', 'all', 'filter', 'ink', 'filter']]
  ])('the ink step moves on after %s, with one toast', (_name, events) => {
    const { tour, toasts } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' });
    tour.taskCreated();
    expect(tour.step).toBe('ink-demo');
    for (const event of events) {
      if (event === 'ink') tour.inkWasApplied();
      else tour.filterChanged(event === 'all' ? 'all' : 'ember');
    }
    expect(tour.step).toBe('scribble-demo');
    expect(toasts).toEqual(['Nice — first task captured.', 'Nice — you’ve learned the Ink workflow.']);
  });

  it('walks from promotion through settings to the calendar, and leaving the calendar completes it', async () => {
    const { tour, host, storage, toasts, tab } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' });
    tour.step = 'scribble-demo';
    expect(tour.taskPromoted()).toBe(true);
    expect([tour.step, tour.subStep, tab()]).toEqual(['settings-demo', 'sticky', 'tasks']);
    await tour.act('to-auth');
    await tour.act('open-account');
    expect(host.openAuth).toHaveBeenCalledOnce();
    expect(tour.subStep).toBe('settings');
    tour.observe('tasks', true); // the user opened the settings panel from the gear
    expect(tour.subStep).toBe('theme');
    await tour.act('theme-next');
    expect(host.closeSettingsAndAccount).toHaveBeenCalledOnce();
    expect([tour.step, tab()]).toEqual(['calendar-demo', 'calendar']);
    tour.observe('calendar', false);
    expect(tour.step).toBe('calendar-demo');
    tour.observe('tasks', false);
    expect([tour.step, storage.getItem(ONBOARDING_STATUS_KEY)]).toEqual(['idle', 'completed']);
    expect(toasts.at(-1)).toBe('Nice — you’ve learned the planning loop.');
  });

  it('a build without a sync backend goes from the pin straight to the settings, never offering to sign in', async () => {
    const { tour, host } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' }, undefined, false);
    tour.step = 'scribble-demo';
    tour.taskPromoted();
    await tour.act('to-auth');
    expect(tour.subStep).toBe('settings');
    expect(coachMarkFor({ ...VIEW, step: 'settings-demo', subStep: tour.subStep })?.anchor).toBe('settings');
    expect(host.openAuth).not.toHaveBeenCalled();
  });

  // The ink step has the user filter the list by an ink; the task the next step makes from a note
  // has none, so the list must show everything again once the tour no longer needs the filter.
  it.each([
    ['a line becomes a task', (tour: Tour) => tour.taskPromoted('t-2'), 'all'],
    ['the tour is skipped', (tour: Tour) => tour.skip(), 'all'],
    ['a demonstration ends the tour', (tour: Tour) => tour.end(), 'all'],
    ['the tour is restarted', (tour: Tour) => tour.restart(), 'all']
  ])('the ink filter the tour set is taken back when %s', (_name, then, expected) => {
    const { tour, filter } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' });
    tour.taskCreated({ id: 't-1' });
    tour.inkWasApplied();
    tour.filterChanged('ember');
    expect(tour.step).toBe('scribble-demo');
    then(tour);
    expect(filter()).toBe(expected);
  });

  it('a filter the user chose after the ink step stays when the tour moves on', () => {
    const { tour, host, filter } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' });
    tour.taskCreated({ id: 't-1' });
    tour.inkWasApplied();
    tour.filterChanged('ember');
    host.setInkFilter('violet');
    tour.taskPromoted('t-2');
    expect(filter()).toBe('violet');
  });

  it('remembers the task made in the first step and the one made from a line', () => {
    const { tour } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' });
    tour.taskCreated({ id: 'first' });
    tour.inkWasApplied();
    tour.filterChanged('ember');
    tour.taskPromoted('promoted');
    expect([tour.newTaskId, tour.promotedTaskId]).toEqual(['first', 'promoted']);
  });

  it('skipping from a coach mark ends the tour and says how to restart it', () => {
    const { tour, storage, toasts } = makeTour({ [ONBOARDING_STATUS_KEY]: 'in-progress' });
    tour.skip();
    expect([tour.step, storage.getItem(ONBOARDING_STATUS_KEY)]).toEqual(['idle', 'skipped']);
    expect(toasts).toEqual(['Tour skipped. You can restart it from Settings.']);
    tour.restart();
    expect([tour.welcomeOpen, tour.step, storage.getItem(ONBOARDING_STATUS_KEY)]).toEqual([true, 'idle', 'pending']);
  });
});

const VIEW: TourView = {
  step: 'idle',
  subStep: 'sticky',
  activeTab: 'tasks',
  inkApplied: false,
  inkFiltered: false,
  scribbleHasText: false,
  promotable: false,
  settingsOpen: false,
  signedIn: false,
  newTaskId: null,
  promotedTaskId: null
};

describe('coachMarkFor', () => {
  it.each([
    [{ step: 'task-demo', activeTab: 'scribble' }, 'tab-tasks', 'Back to Tasks'],
    [{ step: 'task-demo' }, 'add-task-input', 'Capture your first task'],
    [{ step: 'ink-demo' }, 'ink-dot-primary', 'Drag Ink onto a task'],
    [{ step: 'ink-demo', inkApplied: true }, 'ink-filter', 'Filter with the funnel'],
    [{ step: 'ink-demo', inkApplied: true, inkFiltered: true }, null, null],
    [{ step: 'scribble-demo' }, 'tab-scribble', 'Open Scribble'],
    [{ step: 'scribble-demo', activeTab: 'scribble' }, 'scribble-editor', 'Jot a quick line'],
    [{ step: 'scribble-demo', activeTab: 'scribble', scribbleHasText: true }, 'scribble-editor', 'Select what becomes a task'],
    [{ step: 'scribble-demo', activeTab: 'scribble', scribbleHasText: true, promotable: true }, 'scribble-promote', 'Promote to Tasks'],
    [{ step: 'settings-demo' }, 'sticky', 'Pin Quorvel (sticky mode)'],
    [{ step: 'settings-demo', subStep: 'auth' }, 'auth', 'Optional: Sign in for sync'],
    [{ step: 'settings-demo', subStep: 'auth', signedIn: true }, 'auth', 'Sync is on (optional)'],
    [{ step: 'settings-demo', subStep: 'theme' }, 'settings', 'Open Settings'],
    [{ step: 'settings-demo', subStep: 'theme', settingsOpen: true }, 'settings-theme', 'Pick a theme'],
    [{ step: 'calendar-demo', activeTab: 'calendar' }, 'tab-calendar', 'Plan by date'],
    [{ step: 'calendar-demo' }, null, null],
    [{}, null, null]
  ] as [Partial<TourView>, string | null, string | null][])('%j → %s', (change, anchor, title) => {
    const mark = coachMarkFor({ ...VIEW, ...change });
    expect(mark?.anchor ?? null).toBe(anchor);
    expect(mark?.title ?? null).toBe(title);
  });
});

describe('what a coach mark keeps in sight', () => {
  const card = taskCardSelector('new "one"');
  it.each([
    [{ step: 'ink-demo', newTaskId: 'new "one"' }, [card]],
    [{ step: 'ink-demo', newTaskId: 'new "one"', inkApplied: true }, [card]],
    [{ step: 'ink-demo', newTaskId: null }, undefined],
    [{ step: 'ink-demo', newTaskId: 'x', activeTab: 'scribble' }, undefined],
    [{ step: 'scribble-demo', activeTab: 'scribble' }, [SCRIBBLE_EDITOR]],
    [{ step: 'scribble-demo', activeTab: 'scribble', scribbleHasText: true, promotable: true }, [SCRIBBLE_EDITOR]],
    [{ step: 'settings-demo', promotedTaskId: 'new "one"' }, [card]],
    [{ step: 'settings-demo', promotedTaskId: 'new "one"', subStep: 'theme', settingsOpen: true }, undefined],
    [{ step: 'calendar-demo', activeTab: 'calendar' }, [CALENDAR_MONTH]]
  ] as [Partial<TourView>, string[] | undefined][])('%j keeps %j clear', (change, expected) => {
    expect(coachMarkFor({ ...VIEW, ...change })?.keepClear).toEqual(expected);
  });

  it('finds a card whose id holds quotes and backslashes', () => {
    const { document } = new JSDOM('<div data-task-id="x"></div>').window;
    const element = document.createElement('div');
    element.dataset.taskId = 'a"b\\c';
    document.body.append(element);
    expect(document.querySelector(taskCardSelector('a"b\\c'))).toBe(element);
  });
});

describe('bannerFor', () => {
  it('captions the step with its number, and has none where the step has no text', () => {
    expect(bannerFor({ ...VIEW, step: 'scribble-demo', activeTab: 'calendar' })?.caption).toBe('Step 3 of 5 · Scribble → Task in one keystroke');
    expect(bannerFor({ ...VIEW, step: 'ink-demo', activeTab: 'scribble' })).toBeNull();
    expect(bannerFor(VIEW)).toBeNull();
  });
});

// The guided tour through the main page's five loops and the demo day: the step, its marks, the
// welcome card, the stored status, and which coach mark or banner the page shows for each state.
// The stored status is read when the tour is created, before the page is first drawn, so the
// welcome card never flashes open or shut.

import type { TabId } from '$lib/components/titlebar/titlebar-tabs';
import type { CoachPlacement } from './coach-placement';
import { demoDayTasks } from './demo-data';

export const ONBOARDING_STATUS_KEY = 'quorvel.onboarding_v2_status';
export const DEMO_LOADED_KEY = 'quorvel.demo_loaded';

export type TourStep = 'idle' | 'task-demo' | 'ink-demo' | 'scribble-demo' | 'settings-demo' | 'calendar-demo';
export type SettingsSubStep = 'sticky' | 'auth' | 'settings' | 'theme';
export type OnboardingStatus = 'pending' | 'in-progress' | 'completed' | 'skipped';

const STEPS: readonly TourStep[] = ['task-demo', 'ink-demo', 'scribble-demo', 'settings-demo', 'calendar-demo'];
export const TOUR_STEP_COUNT = STEPS.length;

export function stepNumber(step: TourStep): number | null {
  const index = STEPS.indexOf(step);
  return index < 0 ? null : index + 1;
}

/** What the page tells the tour about itself when it asks which mark to show. */
export interface TourView {
  step: TourStep;
  subStep: SettingsSubStep;
  activeTab: TabId;
  inkApplied: boolean;
  inkFiltered: boolean;
  scribbleHasText: boolean;
  promotable: boolean;
  settingsOpen: boolean;
  signedIn: boolean;
  /** The task made in the first step, which the ink step is about. */
  newTaskId: string | null;
  /** The task made from a note line, shown when the tour comes back to Tasks. */
  promotedTaskId: string | null;
}

export type CoachAction =
  | 'open-tasks'
  | 'focus-composer'
  | 'open-scribble'
  | 'focus-scribble'
  | 'to-auth'
  | 'open-account'
  | 'open-settings-next'
  | 'open-settings'
  | 'theme-next';

export interface CoachMarkContent {
  anchor: string; // a data-onboarding value
  placement: CoachPlacement;
  title: string;
  body: string;
  primaryLabel?: string;
  primary?: CoachAction;
  /** Selectors of what the step is about, which the card must leave in sight. */
  keepClear?: string[];
}

/** The editor's text area: a coach mark keeps the line being written (or the selection) in sight. */
export const SCRIBBLE_EDITOR = '[data-onboarding="scribble-editor"]';
/** The calendar's month grid with its heading and arrows. */
export const CALENDAR_MONTH = '[data-calendar] section[aria-label="Month"]';

/** The selector of a task's card; quotes and backslashes in the id are escaped. */
export function taskCardSelector(id: string): string {
  return `[data-task-id="${id.replace(/["\\]/g, '\\$&')}"]`;
}

const taskCard = (id: string | null): string[] => (id === null ? [] : [taskCardSelector(id)]);

const BACK_TO_TASKS = (body: string): CoachMarkContent => ({
  anchor: 'tab-tasks',
  placement: 'bottom',
  title: 'Back to Tasks',
  body,
  primaryLabel: 'Open Tasks',
  primary: 'open-tasks'
});

const OPEN_SETTINGS = (primary: CoachAction): CoachMarkContent => ({
  anchor: 'settings',
  placement: 'bottom',
  title: 'Open Settings',
  body: 'Themes, sync, and preferences live here.',
  primaryLabel: 'Open Settings',
  primary
});

/** The coach mark for the tour's state, or null when none shows. */
export function coachMarkFor(view: TourView): CoachMarkContent | null {
  const mark = markFor(view);
  if (!mark || mark.keepClear) return mark;
  const keepClear = subjectOf(view);
  return keepClear.length > 0 ? { ...mark, keepClear } : mark;
}

/** What the step is about on the page shown: the card must not cover it. */
function subjectOf(view: TourView): string[] {
  if (view.step === 'ink-demo' && view.activeTab === 'tasks') return taskCard(view.newTaskId);
  if (view.step === 'scribble-demo' && view.activeTab === 'scribble') return [SCRIBBLE_EDITOR];
  if (view.step === 'settings-demo' && view.activeTab === 'tasks' && !view.settingsOpen) return taskCard(view.promotedTaskId);
  if (view.step === 'calendar-demo' && view.activeTab === 'calendar') return [CALENDAR_MONTH];
  return [];
}

function markFor(view: TourView): CoachMarkContent | null {
  const onTasks = view.activeTab === 'tasks';
  switch (view.step) {
    case 'task-demo':
      if (!onTasks) return BACK_TO_TASKS('The tour starts in Tasks. We’ll come back to Scribble and Settings in a moment.');
      return {
        anchor: 'add-task-input',
        placement: 'top',
        title: 'Capture your first task',
        body: 'Type something like “Go for a walk at 7pm” and press Enter.',
        primaryLabel: 'Focus input',
        primary: 'focus-composer'
      };
    case 'ink-demo':
      if (!onTasks) return BACK_TO_TASKS('Ink lives in Tasks. Tag one task, then filter using the funnel.');
      if (view.inkApplied && view.inkFiltered) return null;
      if (view.inkApplied) {
        return { anchor: 'ink-filter', placement: 'top', title: 'Filter with the funnel', body: 'Drop an Ink droplet onto the funnel to filter your list.' };
      }
      return { anchor: 'ink-dot-primary', placement: 'top', title: 'Drag Ink onto a task', body: 'Grab an Ink droplet and drop it on any task to tag it.' };
    case 'scribble-demo':
      if (view.activeTab !== 'scribble') {
        return {
          anchor: 'tab-scribble',
          placement: 'bottom',
          title: 'Open Scribble',
          body: 'Scribble is for quick notes. You can promote any line into Tasks.',
          primaryLabel: 'Open Scribble',
          primary: 'open-scribble'
        };
      }
      if (view.scribbleHasText && view.promotable) {
        return {
          anchor: 'scribble-promote',
          placement: 'right',
          title: 'Promote to Tasks',
          body: 'Press Cmd/Ctrl+Enter (or click Promote) to make this selection a task.'
        };
      }
      if (view.scribbleHasText) {
        return {
          anchor: 'scribble-editor',
          placement: 'top',
          title: 'Select what becomes a task',
          body: 'Highlight text (or place your cursor on the line you want), then promote it.'
        };
      }
      return {
        anchor: 'scribble-editor',
        placement: 'top',
        title: 'Jot a quick line',
        body: 'Type anything here — Scribble is your scratchpad for thoughts.',
        primaryLabel: 'Focus editor',
        primary: 'focus-scribble'
      };
    case 'settings-demo':
      switch (view.subStep) {
        case 'sticky':
          return {
            anchor: 'sticky',
            placement: 'bottom',
            title: 'Pin Quorvel (sticky mode)',
            body: 'Click to keep Quorvel above other windows — click again to unpin.',
            primaryLabel: 'Next',
            primary: 'to-auth'
          };
        case 'auth':
          return view.signedIn
            ? {
                anchor: 'auth',
                placement: 'bottom',
                title: 'Sync is on (optional)',
                body: 'Manage your sync account here, or keep working offline if you prefer.',
                primaryLabel: 'Open account',
                primary: 'open-account'
              }
            : {
                anchor: 'auth',
                placement: 'bottom',
                title: 'Optional: Sign in for sync',
                body: 'Sign in to sync tasks and Scribble across devices — offline still works great.',
                primaryLabel: 'Sign in',
                primary: 'open-account'
              };
        case 'settings':
          return OPEN_SETTINGS('open-settings-next');
        case 'theme':
          if (!view.settingsOpen) return OPEN_SETTINGS('open-settings');
          return {
            anchor: 'settings-theme',
            placement: 'left',
            title: 'Pick a theme',
            body: 'Try a few — you can change this anytime.',
            primaryLabel: 'Next',
            primary: 'theme-next'
          };
      }
      return null;
    case 'calendar-demo':
      if (view.activeTab !== 'calendar') return null;
      return { anchor: 'tab-calendar', placement: 'bottom', title: 'Plan by date', body: 'Click a day to see the tasks scheduled there.' };
    default:
      return null;
  }
}

export interface TourBanner {
  step: number;
  caption: string;
  text: string;
}

/** The progress banner's caption and text for the state, or null when it has none. */
export function bannerFor(view: TourView): TourBanner | null {
  const onTasks = view.activeTab === 'tasks';
  const step = stepNumber(view.step);
  const pick = (): [string, string] | null => {
    switch (view.step) {
      case 'task-demo':
        return onTasks
          ? ['Capture your first task', 'Type something like “Go for a walk at 7pm” and press Enter. Quorvel will pick up the time for you.']
          : null;
      case 'ink-demo':
        return onTasks ? ['Tag and filter with Ink', 'Drag an Ink droplet onto a task, then drop one on the funnel to filter your list.'] : null;
      case 'scribble-demo':
        return ['Scribble → Task in one keystroke', 'Open Scribble, jot a line, then promote it to a task with Cmd/Ctrl+Enter.'];
      case 'settings-demo':
        return ['Make Quorvel feel yours', 'Pin Quorvel above other windows, pick a theme, and connect sync if you want it.'];
      case 'calendar-demo':
        return view.activeTab === 'calendar'
          ? ['Review your day at a glance', 'Tasks with dates appear here as dots. Click a day to see what’s scheduled.']
          : null;
      default:
        return null;
    }
  };
  const found = pick();
  return step === null || !found ? null : { step, caption: `Step ${step} of ${TOUR_STEP_COUNT} · ${found[0]}`, text: found[1] };
}

/** What the tour asks of the page it runs on. */
export interface TourHost {
  selectTab(tab: TabId): void;
  focusComposer(): Promise<void>;
  focusScribble(): Promise<void>;
  openSettings(): void;
  /** Closes the settings panel, the sign-in dialog and the account menu. */
  closeSettingsAndAccount(): void;
  openAuth(): void;
  /** The build talks to a sync backend, so signing in can work. */
  syncAvailable(): boolean;
  inkFilter(): string;
  setInkFilter(value: string): void;
  addTask(title: string, options: { dueDate: string; recurrence: string }): Promise<unknown>;
  toast(message: string): void;
  now(): Date;
  storage(): Storage | null;
}

export class Tour {
  step = $state<TourStep>('idle');
  subStep = $state<SettingsSubStep>('sticky');
  inkApplied = $state(false);
  inkFiltered = $state(false);
  inkDone = $state(false);
  promotable = $state(false);
  welcomeOpen = $state(false);
  demoLoading = $state(false);
  demoLoaded = $state(false);
  newTaskId = $state<string | null>(null);
  promotedTaskId = $state<string | null>(null);
  /** The ink filter the ink step had the user set, while it still holds; null when none. */
  #filterSet: string | null = null;
  /** How many of the demo day's tasks are already added: a retry after a failure adds only the rest. */
  #demoAdded = 0;
  /** The stored status was "in-progress": the page resumes at the first step once it is mounted. */
  readonly resumed: boolean;
  readonly #host: TourHost;

  constructor(host: TourHost) {
    this.#host = host;
    let status: string | null = null;
    try {
      const storage = host.storage();
      status = storage?.getItem(ONBOARDING_STATUS_KEY) ?? null;
      this.demoLoaded = storage?.getItem(DEMO_LOADED_KEY) === '1';
    } catch (error) {
      console.warn('Unable to read onboarding state', error);
    }
    this.resumed = status === 'in-progress';
    if (status === null) {
      this.welcomeOpen = true;
      this.#store('pending');
    } else if (status === 'in-progress') {
      this.step = 'task-demo';
    } else if (status !== 'completed' && status !== 'skipped') {
      this.welcomeOpen = true;
    }
  }

  /** True while the tour is running or its welcome card is open: other notices wait. */
  get active(): boolean {
    return this.welcomeOpen || this.step !== 'idle';
  }

  #store(status: OnboardingStatus): void {
    try {
      this.#host.storage()?.setItem(ONBOARDING_STATUS_KEY, status);
    } catch (error) {
      console.warn('Unable to persist onboarding state', error);
    }
  }

  /** The first step, on the Tasks tab with the composer focused (also where a reload resumes). */
  async enterFirstStep(): Promise<void> {
    this.welcomeOpen = false;
    this.step = 'task-demo';
    this.#host.selectTab('tasks');
    await this.#host.focusComposer();
  }

  dismissWelcome(): void {
    this.welcomeOpen = false;
    this.step = 'idle';
    this.#store('skipped');
  }

  async start(): Promise<void> {
    if (!this.demoLoaded && !this.demoLoading) await this.loadDemoDay();
    this.#store('in-progress');
    await this.enterFirstStep();
  }

  skip(): void {
    this.step = 'idle';
    this.subStep = 'sticky';
    this.#restoreFilter();
    this.#store('skipped');
    this.#host.toast('Tour skipped. You can restart it from Settings.');
  }

  /** The settings panel's "Open tour": the welcome card again, as on a first start. */
  restart(): void {
    this.step = 'idle';
    this.subStep = 'sticky';
    this.#restoreFilter();
    this.welcomeOpen = true;
    this.#store('pending');
  }

  /** Ends the tour without a toast (a demonstration takes over the page). */
  end(): void {
    this.step = 'idle';
    this.subStep = 'sticky';
    this.#restoreFilter();
  }

  taskCreated(task?: { id: string }): void {
    if (this.step !== 'task-demo') return;
    this.#host.toast('Nice — first task captured.');
    this.step = 'ink-demo';
    this.newTaskId = task?.id ?? null;
    this.inkApplied = false;
    this.inkFiltered = false;
    this.inkDone = false;
    this.#host.setInkFilter('all');
    this.#host.selectTab('tasks');
  }

  inkWasApplied(): void {
    if (this.step !== 'ink-demo') return;
    this.inkApplied = true;
    this.#finishInk();
  }

  filterChanged(value: string): void {
    if (this.step !== 'ink-demo' || value === 'all') return;
    this.#filterSet = value;
    this.inkFiltered = true;
    this.#finishInk();
  }

  // The filter the ink step asked for hides every task without that ink, the one the next step
  // makes among them: once the user is done with it, the whole list comes back. A filter the user
  // has changed since is theirs and stays.
  #restoreFilter(): void {
    const set = this.#filterSet;
    this.#filterSet = null;
    if (set !== null && this.#host.inkFilter() === set) this.#host.setInkFilter('all');
  }

  #finishInk(): void {
    if (!this.inkApplied || !this.inkFiltered || this.inkDone) return;
    this.inkDone = true;
    this.#host.toast('Nice — you’ve learned the Ink workflow.');
    this.step = 'scribble-demo';
  }

  /** A line became a task; the caller brings the named card into view. Gives whether the tour moved on. */
  taskPromoted(taskId?: string): boolean {
    if (this.step !== 'scribble-demo') return false;
    this.step = 'settings-demo';
    this.subStep = 'sticky';
    this.promotedTaskId = taskId ?? null;
    this.#restoreFilter();
    this.#host.selectTab('tasks');
    this.#host.toast('Nice — Scribble can become tasks instantly.');
    return true;
  }

  /** Follows the page's state for the steps that move on their own. */
  observe(activeTab: TabId, settingsOpen: boolean): void {
    if (this.step === 'settings-demo' && this.subStep === 'settings' && settingsOpen) this.subStep = 'theme';
    if (this.step === 'calendar-demo' && activeTab !== 'calendar') this.#complete();
  }

  calendarInteracted(): void {
    if (this.step === 'calendar-demo') this.#complete();
  }

  #complete(): void {
    this.step = 'idle';
    this.#restoreFilter();
    this.#store('completed');
    this.#host.toast('Nice — you’ve learned the planning loop.');
  }

  /** The coach mark's primary action. */
  async act(action: CoachAction): Promise<void> {
    const host = this.#host;
    switch (action) {
      case 'open-tasks':
        host.selectTab('tasks');
        return;
      case 'focus-composer':
        await host.focusComposer();
        return;
      case 'open-scribble':
        host.selectTab('scribble');
        await host.focusScribble();
        return;
      case 'focus-scribble':
        await host.focusScribble();
        return;
      // Without a sync backend signing in cannot work, so the tour never offers it.
      case 'to-auth':
        this.subStep = host.syncAvailable() ? 'auth' : 'settings';
        return;
      case 'open-account':
        host.openAuth();
        this.subStep = 'settings';
        return;
      // The sign-in dialog the previous mark may have opened would cover the settings panel.
      case 'open-settings-next':
        host.closeSettingsAndAccount();
        host.openSettings();
        this.subStep = 'theme';
        return;
      case 'open-settings':
        host.closeSettingsAndAccount();
        host.openSettings();
        return;
      case 'theme-next':
        host.closeSettingsAndAccount();
        this.step = 'calendar-demo';
        host.selectTab('calendar');
        return;
    }
  }

  #demoLoad: Promise<void> | null = null;

  /** Adds the two demo-day tasks, at most once at a time and only while not loaded. */
  loadDemoDay(): Promise<void> {
    if (this.demoLoaded) return Promise.resolve();
    this.#demoLoad ??= this.#loadDemoDay().finally(() => (this.#demoLoad = null));
    return this.#demoLoad;
  }

  async #loadDemoDay(): Promise<void> {
    const host = this.#host;
    this.demoLoading = true;
    try {
      const tasks = demoDayTasks(host.now());
      for (; this.#demoAdded < tasks.length; this.#demoAdded++) {
        const { title, ...options } = tasks[this.#demoAdded];
        await host.addTask(title, options);
      }
      try {
        host.storage()?.setItem(DEMO_LOADED_KEY, '1');
      } catch (error) {
        console.warn('Unable to persist demo seed state', error);
      }
      this.demoLoaded = true;
      host.selectTab('tasks');
      await host.focusComposer();
      host.toast('Demo day loaded. Edit or complete them to explore.');
    } catch (error) {
      console.error('Failed to load demo day tasks:', error);
      host.toast('Could not load demo tasks. Try again.');
    } finally {
      this.demoLoading = false;
    }
  }
}

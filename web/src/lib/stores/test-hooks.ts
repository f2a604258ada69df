// The task actions the browser and end-to-end tests drive the page through, on the window as
// `__QUORVEL_TEST_HOOKS__` (read-only, replaceable by a later page of the same window); under
// automation also the notes workspace, which has no editor of its own in this build.

import type { ScribbleWorkspace } from '$lib/models/scribble';
import { revealTaskCard } from '$lib/services/task-reveal';
import type { ScribbleStore } from './scribble.svelte';
import type { taskStore as TaskStoreInstance } from './tasks.svelte';

type TaskStore = typeof TaskStoreInstance;

/** The notes workspace, for a browser driven by automation only (WebDriver, Playwright). */
export interface ScribbleTestHooks {
  setPageText: ScribbleStore['setPageText'];
  getWorkspace: () => ScribbleWorkspace;
  loaded: () => Promise<void>;
}

export interface TestHooks {
  addTask: TaskStore['addTask'];
  toggleComplete: TaskStore['toggleComplete'];
  updateTaskTitle: TaskStore['updateTaskTitle'];
  deleteTask: TaskStore['deleteTask'];
  setTaskDueDate: TaskStore['setTaskDueDate'];
  duplicateTask: TaskStore['duplicateTask'];
  setTaskRecurrence: TaskStore['setTaskRecurrence'];
  setTaskInk: TaskStore['setTaskInk'];
  clearAllTasks: TaskStore['clearAllTasks'];
  refreshTasks: TaskStore['refreshTasks'];
  reorderNoDateTasks: TaskStore['reorderNoDateTasks'];
  getSnapshot: TaskStore['getSnapshot'];
  scribble?: ScribbleTestHooks;
  revealTask: typeof revealTaskCard;
}

export function installTestHooks(store: TaskStore, scribble?: ScribbleStore): void {
  const hooks: TestHooks = {
    addTask: (title, options) => store.addTask(title, options),
    toggleComplete: (id) => store.toggleComplete(id),
    updateTaskTitle: (id, title) => store.updateTaskTitle(id, title),
    deleteTask: (id) => store.deleteTask(id),
    setTaskDueDate: (id, dueDate) => store.setTaskDueDate(id, dueDate),
    duplicateTask: (id) => store.duplicateTask(id),
    setTaskRecurrence: (id, recurrence) => store.setTaskRecurrence(id, recurrence),
    setTaskInk: (id, ink) => store.setTaskInk(id, ink),
    clearAllTasks: () => store.clearAllTasks(),
    refreshTasks: () => store.refreshTasks(),
    reorderNoDateTasks: (ids) => store.reorderNoDateTasks(ids),
    getSnapshot: () => store.getSnapshot(),
    revealTask: (id) => revealTaskCard(id)
  };
  if (scribble && navigator.webdriver) {
    hooks.scribble = {
      setPageText: (pageId, text) => scribble.setPageText(pageId, text),
      getWorkspace: () => scribble.current,
      loaded: () => scribble.load()
    };
  }
  Object.defineProperty(window, '__QUORVEL_TEST_HOOKS__', { value: hooks, writable: false, configurable: true });
}

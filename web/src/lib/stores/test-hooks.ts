// The task actions the browser and end-to-end tests drive the page through, on the window as
// `__QUORVEL_TEST_HOOKS__` (read-only, replaceable by a later page of the same window).

import type { taskStore as TaskStoreInstance } from './tasks.svelte';

type TaskStore = typeof TaskStoreInstance;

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
}

declare global {
  interface Window {
    __QUORVEL_TEST_HOOKS__?: TestHooks;
  }
}

export function installTestHooks(store: TaskStore): void {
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
    getSnapshot: () => store.getSnapshot()
  };
  Object.defineProperty(window, '__QUORVEL_TEST_HOOKS__', { value: hooks, writable: false, configurable: true });
}

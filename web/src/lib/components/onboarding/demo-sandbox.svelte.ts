// A demonstration changes the page's tasks and notes (it seeds sample ones, adds, completes and
// inks them). It runs inside a sandbox: the user's own tasks and notes are copied before and put
// back after, whatever the demonstration did or however it failed, and nothing done meanwhile
// reaches the hosted backend.

import type { UiTask } from '$lib/models/task';
import type { ScribbleWorkspace } from '$lib/models/scribble';
import { handleError } from '$lib/services/handle-error';
import { LOCAL_COPY_KEY } from '$lib/stores/scribble.svelte';
import { suppressRemoteSync } from './demo-scripts';

export interface SandboxStores {
  tasks: { getSnapshot(): UiTask[]; replaceTasks(list: UiTask[]): Promise<void> };
  notes: { current: ScribbleWorkspace; restoreWorkspace(workspace: ScribbleWorkspace): void };
}

export async function inDemoSandbox<T>(stores: SandboxStores, run: () => Promise<T>): Promise<T> {
  const tasks = structuredClone($state.snapshot(stores.tasks.getSnapshot()));
  const notes = structuredClone($state.snapshot(stores.notes.current));
  const restoreSync = suppressRemoteSync();
  try {
    return await run();
  } finally {
    try {
      localStorage.removeItem(LOCAL_COPY_KEY);
    } catch {
      // Nothing was left there without local storage.
    }
    stores.notes.restoreWorkspace(notes);
    try {
      await stores.tasks.replaceTasks(tasks);
    } catch (error) {
      handleError(error, { log: 'Failed to put the tasks back after the demo:', toast: 'Could not restore your tasks after the demo.' });
    }
    restoreSync();
  }
}

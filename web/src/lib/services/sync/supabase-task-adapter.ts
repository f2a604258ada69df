// The hosted `tasks` table and the user's task broadcast channel, as the task service and the task
// store call them. The hosted backend is not wired into this build: every table operation fails the
// way an unconfigured backend does, so callers take their local-only paths, and nothing is sent.

import type { TaskChange, UiTask } from '$lib/models/task';

export const BACKEND_NOT_CONFIGURED = 'Supabase environment variables are not configured';

function notConfigured(): Promise<never> {
  return Promise.reject(new Error(BACKEND_NOT_CONFIGURED));
}

export function fetchRemoteTasks(): Promise<UiTask[]> {
  return notConfigured();
}

export function upsertRemoteTask(_task: UiTask): Promise<void> {
  return notConfigured();
}

export function deleteRemoteTask(_id: string): Promise<void> {
  return notConfigured();
}

export function updateRemoteSortOrder(_ids: string[]): Promise<void> {
  return notConfigured();
}

export function clearRemoteTasks(): Promise<void> {
  return notConfigured();
}

export function replaceRemoteTasks(_tasks: UiTask[]): Promise<void> {
  return notConfigured();
}

/** Joins the user's task channel; gives the operation that leaves it. */
export function subscribeToTaskChanges(_handler: (change: TaskChange) => void): Promise<() => void> {
  return notConfigured();
}

/** Announces a change to the user's other pages. Without a backend there is nobody to tell. */
export async function broadcastTaskChange(_change: TaskChange): Promise<void> {}

/** True when realtime tracing was asked for through the global or local-storage switch. */
export function isRealtimeDebugEnabled(): boolean {
  const global = (globalThis as { QUORVEL_DEBUG_REALTIME?: unknown }).QUORVEL_DEBUG_REALTIME;
  if (global) return true;
  try {
    return globalThis.localStorage?.getItem('QUORVEL_DEBUG_REALTIME') === '1';
  } catch {
    return false;
  }
}

export function debugRealtime(module: string, ...details: unknown[]): void {
  if (isRealtimeDebugEnabled()) console.debug(`[${module}]`, ...details);
}

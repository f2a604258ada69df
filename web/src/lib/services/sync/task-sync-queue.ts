// The task mutation queue and the wrapper every task change goes through on its way to the hosted
// backend. The hosted backend is not wired into this build: `syncOrQueue` sends and queues nothing,
// the queue stays empty and a flush has nothing to replay. The signatures are the ones the task
// service relies on, so wiring the backend in changes no caller.

import type { TaskMutation } from '$lib/models/task';

export type QueuedTaskMutation = TaskMutation & { queuedAt: string };

/** True while the page-wide switch turns every hosted step off (set by the demo scripts). */
export function isRemoteSyncSuppressed(): boolean {
  return Boolean((globalThis as { __QUORVEL_SUPPRESS_REMOTE_SYNC__?: unknown }).__QUORVEL_SUPPRESS_REMOTE_SYNC__);
}

/**
 * Runs a remote operation after the queue has been flushed, and the on-failure action (which queues
 * the mutation) when it fails. Never undoes the caller's local change.
 */
export async function syncOrQueue(
  _remote: () => Promise<unknown>,
  _onFailure?: () => Promise<unknown>
): Promise<void> {}

export async function enqueueTaskMutation(_mutation: TaskMutation): Promise<void> {}

export async function flushTaskQueue(): Promise<void> {}

export async function listTaskMutations(): Promise<QueuedTaskMutation[]> {
  return [];
}

export async function clearTaskQueue(): Promise<void> {}

export async function replaceTaskQueue(_mutations: QueuedTaskMutation[]): Promise<void> {}

// The settings panel's derived texts: the sync badge, age and summary lines, the reminder-interval
// lines and the test-pulse target. Plain functions of their inputs, so they are tested without
// rendering.

import type { UiTask } from '$lib/models/task';
import type { SyncStatus } from '$lib/stores/sync-status.svelte';

export type SyncBadge = 'offline' | 'error' | 'syncing' | 'pending' | 'ok';

export const SYNC_BADGE_LABELS: Readonly<Record<SyncBadge, string>> = {
  offline: 'Offline',
  error: 'Sync error',
  syncing: 'Syncing…',
  pending: 'Queue pending',
  ok: 'All changes synced'
};

export function syncBadge(status: SyncStatus, online: boolean): SyncBadge {
  if (!online) return 'offline';
  if (status.lastError || status.notAnswering || status.failedTasks > 0) return 'error';
  if (status.isSyncing) return 'syncing';
  // Refused changes kept on this device are not in the account either.
  if (status.pendingTasks + status.pendingScribbles + status.keptTasks > 0) return 'pending';
  return 'ok';
}

export const NOT_ANSWERING = 'The sync service is not answering. Your changes stay on this device and are sent once it answers.';

/** What went wrong with sync, if anything: a backend that does not answer says so first. */
export function syncErrorLine(status: SyncStatus): string | null {
  return status.notAnswering ? NOT_ANSWERING : status.lastError;
}

export function syncAgeLine(lastSyncedAt: string | null, now: number): string | null {
  if (!lastSyncedAt) return null;
  const at = Date.parse(lastSyncedAt);
  if (Number.isNaN(at)) return null;
  const age = Math.max(0, now - at);
  if (age < 60_000) return 'Updated just now';
  const minutes = Math.floor(age / 60_000);
  if (minutes < 60) return `Updated ${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `Updated ${hours}h ago`;
  return `Updated ${Math.floor(hours / 24)}d ago`;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function syncSummary(status: SyncStatus): string {
  if (status.isSyncing) return 'Sync in progress…';
  const parts: string[] = [];
  if (status.pendingTasks > 0) parts.push(plural(status.pendingTasks, 'task update pending', 'task updates pending'));
  if (status.pendingScribbles > 0) parts.push(plural(status.pendingScribbles, 'scribble edit pending', 'scribble edits pending'));
  if (status.failedTasks > 0) parts.push(plural(status.failedTasks, 'task change refused by the server', 'task changes refused by the server'));
  if (status.keptTasks > 0) parts.push(plural(status.keptTasks, 'refused task change kept on this device', 'refused task changes kept on this device'));
  return parts.length === 0 ? 'All changes synced.' : parts.join(' • ');
}

export const REPEAT_CHOICES = [0, 1, 2, 3, 5, 10, 15] as const;

/** The interval chip the record marks: an interval that is not a chip marks "Off". */
export function markedRepeatChoice(minutes: number): number {
  return (REPEAT_CHOICES as readonly number[]).includes(minutes) ? minutes : 0;
}

export function repeatChipLabel(minutes: number): string {
  return minutes === 0 ? 'Off' : `${minutes}m`;
}

export function repeatChipTooltip(minutes: number): string {
  if (minutes === 0) return 'No follow-up reminders after the first alert';
  return `Repeat every ${minutes} ${minutes === 1 ? 'minute' : 'minutes'}`;
}

export function repeatLine(minutes: number): string {
  if (minutes === 0) return 'Constant reminders are disabled.';
  return `Reminders will repeat roughly every ${minutes} ${minutes === 1 ? 'minute' : 'minutes'} once the first alert has fired.`;
}

const PULSE_TITLE_LIMIT = 44;

/** The task the pulse test uses: the first open task, else the first task. */
export function pulseTarget(tasks: readonly UiTask[]): UiTask | null {
  return tasks.find((task) => !task.isCompleted) ?? tasks[0] ?? null;
}

export function pulseTargetTitle(task: UiTask | null): string {
  if (!task) return 'No active tasks yet';
  const title = task.title.trim() || 'Untitled task';
  return title.length > PULSE_TITLE_LIMIT ? `${title.slice(0, PULSE_TITLE_LIMIT)}…` : title;
}

/** Whether the typed confirmation allows deleting the account. */
export function isDeleteConfirmed(typed: string): boolean {
  return typed.trim().toUpperCase() === 'DELETE';
}

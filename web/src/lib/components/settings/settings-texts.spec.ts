import { describe, expect, it } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
import type { SyncStatus } from '$lib/stores/sync-status.svelte';
import {
  isDeleteConfirmed,
  markedRepeatChoice,
  pulseTarget,
  pulseTargetTitle,
  repeatChipTooltip,
  repeatLine,
  syncAgeLine,
  syncBadge,
  syncSummary
} from './settings-texts';

const status = (changes: Partial<SyncStatus> = {}): SyncStatus => ({
  pendingTasks: 0,
  failedTasks: 0,
  keptTasks: 0,
  pendingScribbles: 0,
  isSyncing: false,
  lastSyncedAt: null,
  lastError: null,
  notAnswering: false,
  ...changes
});

describe('sync lines', () => {
  it.each<[string, Partial<SyncStatus>, boolean, string]>([
    ['offline wins over an error', { lastError: 'x' }, false, 'offline'],
    ['an error wins over syncing', { lastError: 'x', isSyncing: true }, true, 'error'],
    ['a backend that does not answer is an error', { notAnswering: true, isSyncing: true }, true, 'error'],
    ['a refused change is an error', { failedTasks: 1 }, true, 'error'],
    ['a refused change kept on this device is not synced', { keptTasks: 1 }, true, 'pending'],
    ['syncing wins over pending', { isSyncing: true, pendingTasks: 2 }, true, 'syncing'],
    ['a pending scribble is pending', { pendingScribbles: 1 }, true, 'pending'],
    ['nothing pending is ok', {}, true, 'ok']
  ])('badge: %s', (_case, changes, online, badge) => {
    expect(syncBadge(status(changes), online)).toBe(badge);
  });

  it.each<[Partial<SyncStatus>, string]>([
    [{ pendingTasks: 3, pendingScribbles: 1 }, '3 task updates pending • 1 scribble edit pending'],
    [{ pendingTasks: 1 }, '1 task update pending'],
    [{ pendingTasks: 1, failedTasks: 2 }, '1 task update pending • 2 task changes refused by the server'],
    [{ failedTasks: 1 }, '1 task change refused by the server'],
    [{ failedTasks: 1, keptTasks: 2 }, '1 task change refused by the server • 2 refused task changes kept on this device'],
    [{ pendingScribbles: 2 }, '2 scribble edits pending'],
    [{ isSyncing: true, pendingTasks: 3 }, 'Sync in progress…'],
    [{}, 'All changes synced.']
  ])('summary of %o', (changes, line) => {
    expect(syncSummary(status(changes))).toBe(line);
  });

  const NOW = Date.parse('2026-03-10T12:00:00.000Z');
  const ago = (ms: number) => new Date(NOW - ms).toISOString();
  it.each<[string | null, string | null]>([
    [null, null],
    ['not a date', null],
    [ago(59_000), 'Updated just now'],
    [ago(-5_000), 'Updated just now'],
    [ago(60_000), 'Updated 1m ago'],
    [ago(59 * 60_000 + 59_000), 'Updated 59m ago'],
    [ago(61 * 60_000), 'Updated 1h ago'],
    [ago(24 * 3_600_000), 'Updated 1d ago']
  ])('age of %s', (at, line) => {
    expect(syncAgeLine(at, NOW)).toBe(line);
  });
});

describe('reminder interval', () => {
  it.each([
    [30, 0, 'Constant reminders are disabled.'],
    [7, 0, 'Constant reminders are disabled.'],
    [1, 1, 'Reminders will repeat roughly every 1 minute once the first alert has fired.'],
    [15, 15, 'Reminders will repeat roughly every 15 minutes once the first alert has fired.']
  ])('a stored %i marks the %i chip', (stored, marked, line) => {
    expect(markedRepeatChoice(stored)).toBe(marked);
    expect(repeatLine(markedRepeatChoice(stored))).toBe(line);
  });

  it.each([
    [0, 'No follow-up reminders after the first alert'],
    [1, 'Repeat every 1 minute'],
    [5, 'Repeat every 5 minutes']
  ])('tooltip for %i', (minutes, tooltip) => {
    expect(repeatChipTooltip(minutes)).toBe(tooltip);
  });
});

describe('pulse test target', () => {
  it('takes the first open task, else the first task', () => {
    const done = makeTask('Done', { id: 'a', isCompleted: true });
    const open = makeTask('Open', { id: 'b' });
    expect(pulseTarget([done, open])?.id).toBe('b');
    expect(pulseTarget([done])?.id).toBe('a');
    expect(pulseTarget([])).toBeNull();
  });

  it.each([
    ['x'.repeat(50), `${'x'.repeat(44)}…`],
    ['y'.repeat(44), 'y'.repeat(44)],
    ['   ', 'Untitled task'],
    ['  Pay rent  ', 'Pay rent']
  ])('shows %j as %j', (title, shown) => {
    expect(pulseTargetTitle(makeTask(title))).toBe(shown);
  });

  it('says so when there is no task', () => {
    expect(pulseTargetTitle(null)).toBe('No active tasks yet');
  });
});

describe('account deletion word', () => {
  it.each([
    ['  delete  ', true],
    ['DELETE', true],
    ['DELET', false],
    ['', false]
  ])('%j confirms: %s', (typed, confirmed) => {
    expect(isDeleteConfirmed(typed)).toBe(confirmed);
  });
});

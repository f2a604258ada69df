// How the task list groups tasks: the ink filter, the five dated sections judged against a given
// "now", the count texts, the empty-state texts and the manual order of undated tasks.
// Pure functions only; the list component supplies the clock (refreshed every minute).

import type { UiTask } from '$lib/models/task';

export type SectionKey = 'overdue' | 'today' | 'upcoming' | 'no-date' | 'completed';

export interface SectionSpec {
  key: SectionKey;
  title: string;
  accent: string; // CSS colour the section header is marked with
}

export const SECTIONS: readonly SectionSpec[] = [
  { key: 'overdue', title: 'Overdue', accent: 'var(--due-color-overdue)' },
  { key: 'today', title: 'Due Today', accent: 'var(--due-color-today)' },
  { key: 'upcoming', title: 'Upcoming', accent: 'var(--due-color-upcoming)' },
  { key: 'no-date', title: 'No Date', accent: 'var(--due-color-none)' },
  { key: 'completed', title: 'Completed', accent: 'var(--due-color-completed)' }
];

export interface TaskSection extends SectionSpec {
  tasks: UiTask[];
}

/** "all" keeps every task, "none" the tasks without ink, an ink id the tasks with that ink. */
export type InkFilter = string;

/** The due time in milliseconds, or null when the task has no due date or one that does not parse. */
export function dueTime(task: Pick<UiTask, 'dueDate'>): number | null {
  if (!task.dueDate) return null;
  const time = new Date(task.dueDate).getTime();
  return Number.isNaN(time) ? null : time;
}

/** 00:00 local time of the day `now` falls on, moved by `days`. */
export function localMidnight(now: Date, days = 0): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + days).getTime();
}

export function sectionOf(task: UiTask, now: Date): SectionKey {
  return sectionBetween(task, localMidnight(now), localMidnight(now, 1));
}

// The section of a task given the start of today and of tomorrow (worked out once for a whole list).
function sectionBetween(task: UiTask, today: number, tomorrow: number): SectionKey {
  if (task.isCompleted) return 'completed';
  const due = dueTime(task);
  if (due === null) return 'no-date';
  // A task due earlier today stays in Due Today even though its card already reads late.
  if (due < today) return 'overdue';
  if (due < tomorrow) return 'today';
  return 'upcoming';
}

export function filterByInk(tasks: readonly UiTask[], filter: InkFilter): UiTask[] {
  if (filter === 'all') return [...tasks];
  if (filter === 'none') return tasks.filter((task) => task.ink === null || task.ink === undefined);
  return tasks.filter((task) => task.ink === filter);
}

/** The sections to draw, in their fixed order, each keeping the store's order; empty ones left out. */
export function buildSections(
  tasks: readonly UiTask[],
  now: Date,
  options: { inkFilter: InkFilter; hideCompleted: boolean }
): TaskSection[] {
  const members = new Map<SectionKey, UiTask[]>(SECTIONS.map((section) => [section.key, []]));
  const today = localMidnight(now);
  const tomorrow = localMidnight(now, 1);
  for (const task of filterByInk(tasks, options.inkFilter)) {
    const key = sectionBetween(task, today, tomorrow);
    if (key === 'completed' && options.hideCompleted) continue;
    members.get(key)!.push(task);
  }
  return SECTIONS.filter((section) => members.get(section.key)!.length > 0).map((section) => ({
    ...section,
    tasks: members.get(section.key)!
  }));
}

export function countText(count: number): string {
  return count === 1 ? '1 task' : `${count} tasks`;
}

export interface EmptyText {
  withIcon: boolean;
  title: string | null;
  description: string;
}

export function emptyStateText(filter: InkFilter, inkLabel: (id: string) => string | undefined): EmptyText {
  if (filter === 'all') {
    return { withIcon: true, title: 'No tasks yet', description: 'Type below or press N to capture your first task' };
  }
  if (filter === 'none') return { withIcon: false, title: null, description: 'No unassigned tasks yet.' };
  return { withIcon: false, title: null, description: `No tasks in ${inkLabel(filter) ?? 'this'} ink yet.` };
}

/** The ids that take part in a manual reorder: the open tasks without a usable due date. */
export function reorderableIds(sectionTasks: readonly UiTask[]): string[] {
  return sectionTasks.filter((task) => !task.isCompleted && dueTime(task) === null).map((task) => task.id);
}

/**
 * The order after dropping `dragged` before `target` (at the end when the target is null or not in
 * the list). Null when the drop changes nothing: the dragged id is not reorderable, it was dropped
 * on itself, or the order comes out the same.
 */
export function reorderAfterDrop(ids: readonly string[], dragged: string, target: string | null): string[] | null {
  if (!ids.includes(dragged) || target === dragged) return null;
  const next = ids.filter((id) => id !== dragged);
  const at = target === null ? -1 : next.indexOf(target);
  if (at < 0) next.push(dragged);
  else next.splice(at, 0, dragged);
  return next.every((id, index) => id === ids[index]) ? null : next;
}

// The progress bar under a task card: how far a task has come from its start towards its due time.
// The bar covers at most the last 48 hours before the due time.

const WINDOW_MS = 48 * 60 * 60 * 1000;

export type TimelineState = 'default' | 'completed' | 'overdue';

export interface TimelineProgress {
  active: boolean;
  state: TimelineState;
  progress: number; // 0..100
  label: string; // the bar's accessible text
}

export function computeTimelineProgress(
  task: { isCompleted: boolean },
  createdAt: Date,
  dueDate: Date | null,
  now: Date = new Date()
): TimelineProgress {
  const due = dueDate?.getTime();
  if (due === undefined || Number.isNaN(due)) {
    return task.isCompleted
      ? { active: false, state: 'completed', progress: 100, label: 'Task completed' }
      : { active: false, state: 'default', progress: 0, label: 'Task timeline progress' };
  }
  if (task.isCompleted) return { active: true, state: 'completed', progress: 100, label: 'Task completed' };
  if (due <= now.getTime()) return { active: true, state: 'overdue', progress: 100, label: 'Task is overdue' };
  const start = Math.max(createdAt.getTime(), due - WINDOW_MS);
  if (due - start <= 0) return { active: true, state: 'default', progress: 0, label: 'Task timeline not available' };
  const progress = Math.min(100, Math.max(0, ((now.getTime() - start) / (due - start)) * 100));
  return { active: true, state: 'default', progress, label: `Task progress ${Math.round(progress)} percent` };
}

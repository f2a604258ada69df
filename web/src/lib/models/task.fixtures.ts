// Test data for page tests: an open, undated task created on 10 January 2026 at 09:00 local time.

import type { UiTask } from './task';

export function makeTask(title: string, changes: Partial<UiTask> = {}): UiTask {
  return {
    id: crypto.randomUUID(),
    title,
    dueDate: null,
    isCompleted: false,
    completedAt: null,
    createdAt: new Date(2026, 0, 10, 9).toISOString(),
    sortOrder: 0,
    recurrence: 'none',
    ink: null,
    ...changes
  };
}

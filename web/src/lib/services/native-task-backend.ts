// The task backend of the desktop shell: every operation is one of the app's task commands (two for
// a completed recurring task), and every reply is mapped to the page's task shape.

import { computeNextRecurringDueDate } from '$lib/models/task-recurrence';
import { toTaskRow, toUiTask, type TaskRow, type UiTask } from '$lib/models/task';
import { errorMessage } from '$lib/utils/error-text';
import { invokeLenient, invokeStrict } from './native-bridge';
import { PartialTaskChangeError } from './partial-change';
import type { TaskBackend } from './task-backend.types';
import { traceNative } from './trace';

async function taskCommand(command: string, args: Record<string, unknown>): Promise<UiTask> {
  return toUiTask(await invokeStrict<TaskRow>(command, args));
}

async function taskListCommand(command: string): Promise<UiTask[]> {
  return (await invokeStrict<TaskRow[]>(command)).map(toUiTask);
}

async function toggleCompletion(id: string): Promise<UiTask> {
  const toggled = await taskCommand('toggle_task_completion_command', { id });
  const task: UiTask = toggled.isCompleted
    ? { ...toggled, completedAt: toggled.completedAt ?? new Date().toISOString() }
    : { ...toggled, completedAt: null };
  if (!task.isCompleted || task.recurrence === 'none') return task;
  // A recurring task reopens at its first occurrence after now. When there is none (an unknown
  // recurrence, a date out of range) the completion stands as a plain completion.
  const next = computeNextRecurringDueDate(task.dueDate, task.recurrence);
  if (!next) return task;
  try {
    return await taskCommand('reschedule_recurring_task_command', { id, dueDate: next, due_date: next });
  } catch (error) {
    // The completion is stored; only the next date is missing. Report what the store holds.
    throw new PartialTaskChangeError(`Task completed, but its next date could not be set: ${errorMessage(error)}`, task, error);
  }
}

// The commands take the due date under both spellings of its key.
export const nativeTaskBackend: TaskBackend = {
  native: true,
  list: () => taskListCommand('get_tasks'),
  async replaceAll(tasks) {
    await invokeStrict('replace_task_cache_command', { tasks: tasks.map(toTaskRow) });
  },
  create({ title, dueDate, recurrence, ink }) {
    traceNative(`taskService.createTask dueDate=${dueDate ?? 'null'}`);
    return taskCommand('create_task_command', { title, dueDate, due_date: dueDate, recurrence, ink });
  },
  toggleCompletion,
  updateTitle: (id, title) => taskCommand('update_task_title_command', { id, title }),
  updateRecurrence: (id, recurrence) => taskCommand('update_task_recurrence_command', { id, recurrence }),
  updateInk: (id, ink) => taskCommand('update_task_ink_command', { id, ink }),
  updateDueDate(id, dueDate) {
    traceNative(`taskService.updateTaskDueDate dueDate=${dueDate ?? 'null'}`);
    return taskCommand('update_task_due_date_command', { id, dueDate, due_date: dueDate });
  },
  duplicate: (id) => taskCommand('duplicate_task_command', { id }),
  async delete(id) {
    await invokeStrict('delete_task_command', { id });
    return true;
  },
  async updateSortOrder(ids) {
    await invokeStrict('update_task_sort_order_command', { ids });
  },
  importAll: () => taskListCommand('import_tasks_command'),
  exportAll: () => invokeStrict<string>('export_tasks_command'),
  async clear() {
    await invokeStrict('clear_tasks_command');
  },
  async clearMutationQueues() {
    await invokeLenient('clear_mutation_queues_command');
  }
};

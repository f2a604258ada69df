// What one task card does: its local copy of the task (so date and ink changes show at once and
// roll back on failure), completion with its short delay, title editing, the schedule picker,
// ink apply and removal, and the context menu. Every change goes through the task store, and
// every failed one is told to the user through `handleError` (the store itself logs nothing).

import { appendPageLog } from '$lib/components/board/page-log';
import { inkById } from '$lib/inks/catalogue';
import { clearInkDrag, INK_APPLIED_EVENT } from '$lib/inks/ink-drag';
import type { UiTask } from '$lib/models/task';
import { handleError } from '$lib/services/handle-error';
import { PartialTaskChangeError } from '$lib/services/partial-change';
import { logMetricEvent } from '$lib/services/metrics';
import { showToast } from '$lib/services/toast';
import { traceNative as trace } from '$lib/services/trace';
import { openContextMenu } from '$lib/stores/context-menu.svelte';
import { activeSchedulePicker, releaseSchedulePicker, schedulePickerKey } from '$lib/stores/schedule-picker.svelte';
import { taskStore } from '$lib/stores/tasks.svelte';
import { nextFrame } from '$lib/utils/next-frame';

export const COMPLETE_DELAY_MS = 180;
const INK_CLICK_GUARD_MS = 60;

export interface ScheduleChoice {
  dueDate: string | null;
  recurrence: string;
}

const inkLabel = (id: string) => inkById.get(id)?.label;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class CardController {
  shown: UiTask = $state() as UiTask;
  ticking = $state(false); // the tick shows while a completion is under way
  editing = $state(false);
  flashing = $state(false);
  #busy = false;
  #inkAppliedAt = 0;

  constructor(task: UiTask) {
    this.shown = task;
  }

  get key(): string {
    return schedulePickerKey(this.shown.id);
  }

  get pickerOpen(): boolean {
    return activeSchedulePicker.current === this.key;
  }

  async toggleCompletion(): Promise<void> {
    if (this.#busy || this.editing) return;
    this.#busy = true;
    const completing = !this.shown.isCompleted;
    try {
      if (completing) {
        this.ticking = true;
        await nextFrame();
        await sleep(COMPLETE_DELAY_MS);
      }
      this.shown = await taskStore.toggleComplete(this.shown.id);
      showToast(completing ? 'Task completed. Nice job.' : 'Task moved back to active.');
    } catch (error) {
      // A completion stored without its next date shows as stored, completed, and says why.
      const log = 'Failed to toggle task completion:';
      if (error instanceof PartialTaskChangeError) {
        this.shown = error.task;
        handleError(error, { log, toast: error.message });
      } else {
        handleError(error, { log, toast: completing ? 'Could not complete the task.' : 'Could not move the task back to active.' });
      }
    } finally {
      this.ticking = false;
      this.#busy = false;
    }
  }

  startEditing(): void {
    this.editing = true;
  }

  cancelEditing(): void {
    this.editing = false;
  }

  /** Ends editing first, so that a blur after Enter or Escape commits nothing more. */
  async commitTitle(text: string): Promise<void> {
    if (!this.editing) return;
    this.editing = false;
    const title = text.trim();
    const previous = this.shown.title;
    if (!title || title === previous) return;
    this.shown = { ...this.shown, title };
    try {
      const updated = await taskStore.updateTaskTitle(this.shown.id, title);
      if (updated) this.shown = updated;
    } catch (error) {
      this.shown = { ...this.shown, title: previous };
      handleError(error, { log: 'Failed to update task title:', toast: 'Could not rename the task.' });
    }
  }

  togglePicker(): void {
    if (this.pickerOpen) releaseSchedulePicker(this.key);
    else activeSchedulePicker.set(this.key);
  }

  closePicker(): void {
    releaseSchedulePicker(this.key);
  }

  async saveSchedule(choice: ScheduleChoice): Promise<void> {
    const { id, dueDate: oldDue, recurrence: oldRecurrence } = this.shown;
    const { dueDate, recurrence } = choice;
    trace(`TaskItem handleDatePickerSave taskId=${id} dueDate=${dueDate ?? 'null'} recurrence=${recurrence}`);
    appendPageLog({ type: 'info', message: 'Due date save requested', taskId: id, dueDate, recurrence, phase: 'optimistic' });
    this.shown = { ...this.shown, dueDate, recurrence };
    // What the store holds once the date is stored: a failure after that shows it, not the old date.
    let stored: UiTask | null = null;
    try {
      stored = await taskStore.setTaskDueDate(id, dueDate);
      let saved = stored;
      if (saved.recurrence !== recurrence) saved = await taskStore.setTaskRecurrence(id, recurrence);
      this.shown = saved;
      void logMetricEvent('task_planned', { taskId: id, source: 'date-picker', recurrence, hasDueDate: dueDate !== null });
      appendPageLog({
        type: 'info',
        message: 'Due date updated',
        taskId: id,
        dueDate,
        recurrence,
        returnedDueDate: saved.dueDate,
        returnedRecurrence: saved.recurrence,
        phase: 'post-backend'
      });
    } catch (error) {
      appendPageLog({ type: 'error', message: 'Failed to set due date or recurrence', taskId: id, dueDate, recurrence, error: String(error) });
      this.shown = stored ?? { ...this.shown, dueDate: oldDue, recurrence: oldRecurrence };
      handleError(error, { log: 'Failed to set due date:', toast: 'Could not change the due date.' });
    }
    this.closePicker();
  }

  async clearSchedule(): Promise<void> {
    const { id, dueDate: oldDue, recurrence: oldRecurrence } = this.shown;
    trace(`TaskItem handleDatePickerClear taskId=${id}`);
    appendPageLog({ type: 'info', message: 'Due date clear requested', taskId: id, phase: 'optimistic' });
    this.shown = { ...this.shown, dueDate: null, recurrence: 'none' };
    let stored: UiTask | null = null;
    try {
      stored = await taskStore.setTaskDueDate(id, null);
      let saved = stored;
      if (saved.recurrence !== 'none') saved = await taskStore.setTaskRecurrence(id, 'none');
      this.shown = saved;
      appendPageLog({
        type: 'info',
        message: 'Due date cleared',
        taskId: id,
        returnedDueDate: saved.dueDate,
        returnedRecurrence: saved.recurrence,
        phase: 'post-backend'
      });
    } catch (error) {
      appendPageLog({ type: 'error', message: 'Failed to clear due date', taskId: id, error: String(error) });
      this.shown = stored ?? { ...this.shown, dueDate: oldDue, recurrence: oldRecurrence };
      handleError(error, { log: 'Failed to clear due date:', toast: 'Could not clear the due date.' });
    }
    this.closePicker();
  }

  async applyInk(inkId: string, source: string): Promise<void> {
    const id = this.shown.id;
    try {
      this.shown = await taskStore.setTaskInk(id, inkId);
      this.#inkAppliedAt = Date.now();
      window.dispatchEvent(new CustomEvent(INK_APPLIED_EVENT, { detail: { taskId: id, inkId, source } }));
      this.flashing = false;
      await nextFrame();
      this.flashing = true;
      showToast(`Added ${inkLabel(inkId) ?? inkId} ink`);
      void logMetricEvent('ink_applied_to_task', { taskId: id, ink: inkId, source });
    } catch (error) {
      handleError(error, { log: 'Failed to assign ink:', toast: 'Could not assign ink' });
    } finally {
      clearInkDrag();
    }
  }

  /** Whether a click on the droplet just follows an ink landing on this card. */
  inkJustApplied(): boolean {
    return Date.now() - this.#inkAppliedAt < INK_CLICK_GUARD_MS;
  }

  async removeInk(): Promise<void> {
    const previous = this.shown.ink;
    if (!previous) return;
    this.shown = { ...this.shown, ink: null };
    try {
      this.shown = await taskStore.setTaskInk(this.shown.id, null);
      showToast(`Removed ${inkLabel(previous) ?? previous} ink`);
    } catch (error) {
      this.shown = { ...this.shown, ink: previous };
      handleError(error, { log: 'Failed to clear ink:', toast: 'Could not remove ink' });
    }
  }

  openMenu(x: number, y: number): void {
    this.closePicker();
    const id = this.shown.id;
    const items = [
      { id: 'edit', label: 'Edit Task' },
      { id: 'duplicate', label: 'Duplicate Task' },
      { id: 'clear-ink', label: 'Remove Ink', disabled: !this.shown.ink },
      { id: 'delete', label: 'Delete Task', destructive: true }
    ];
    openContextMenu(x, y, items, (choice) => {
      // A failed duplicate or delete leaves the list as it was.
      if (choice === 'edit') this.startEditing();
      else if (choice === 'duplicate')
        taskStore.duplicateTask(id).catch((error) => handleError(error, { log: 'Failed to duplicate task:', toast: 'Could not duplicate the task.' }));
      else if (choice === 'clear-ink') void this.removeInk();
      else if (choice === 'delete')
        taskStore.deleteTask(id).catch((error) => handleError(error, { log: 'Failed to delete task:', toast: 'Could not delete the task.' }));
    });
  }
}

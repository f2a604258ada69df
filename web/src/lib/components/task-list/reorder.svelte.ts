// Manual reordering of undated tasks by native drag and drop. Only the cards of the No Date
// section take part; a press that lands on a control of the card never starts a reorder.

import type { UiTask } from '$lib/models/task';
import { handleError } from '$lib/services/handle-error';
import { taskStore } from '$lib/stores/tasks.svelte';
import { reorderableIds, reorderAfterDrop } from './task-sections';

export const TASK_DRAG_TYPE = 'application/quorvel-task';
const NO_REORDER_FROM = 'button, a, input, textarea, select, [contenteditable="true"], [data-prevent-reorder-drag="true"]';

let blankImage: HTMLImageElement | null = null;
function emptyDragImage(): HTMLImageElement {
  blankImage ??= Object.assign(new Image(), { src: 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7' });
  return blankImage;
}

export class ReorderDrag {
  draggingId = $state<string | null>(null);
  hoverId = $state<string | null>(null); // null while over the end zone
  #pressed: Element | null = null;

  get active(): boolean {
    return this.draggingId !== null;
  }

  press(event: Event): void {
    this.#pressed = event.target instanceof Element ? event.target : null;
  }

  start(event: DragEvent, id: string): void {
    // A drag of something inside the card (its ink droplet) is not a reorder.
    if (event.target !== event.currentTarget) return;
    if (this.#pressed?.closest(NO_REORDER_FROM)) {
      event.preventDefault();
      return;
    }
    this.draggingId = id;
    this.hoverId = id;
    const data = event.dataTransfer;
    if (!data) return;
    data.setData('text/plain', id);
    data.setData(TASK_DRAG_TYPE, id);
    data.setDragImage(emptyDragImage(), 0, 0);
    data.effectAllowed = 'move';
  }

  enter(id: string | null): void {
    if (this.active) this.hoverId = id;
  }

  over(event: DragEvent): void {
    if (!this.active) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
  }

  /** A drop on a card (or on the end zone, target null). A failed reorder leaves the order as it was. */
  drop(event: DragEvent, target: string | null, sectionTasks: readonly UiTask[]): void {
    const dragged = this.draggingId;
    if (!dragged) return;
    event.preventDefault();
    this.clear();
    const next = reorderAfterDrop(reorderableIds(sectionTasks), dragged, target);
    if (next) taskStore.reorderNoDateTasks(next).catch((error) => handleError(error, { log: 'Failed to reorder tasks:', toast: 'Could not reorder the tasks.' }));
  }

  clear(): void {
    this.draggingId = null;
    this.hoverId = null;
  }
}

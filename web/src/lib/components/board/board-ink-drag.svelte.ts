// The main page's side of the ink drag: the drag state it draws (the accent colour, the title bar
// that stops dragging the window, the coach mark that yields) and a card's ink let go over no drop
// target, which leaves that card.

import type { InkDragState } from '$lib/events/page-events';
import { inkById } from '$lib/inks/catalogue';
import { clearInkDrag, findInkTargetAt, inkDragPointer, inkDragUnderWay, readInkDragState, subscribeInkDragState } from '$lib/inks/ink-drag';
import { handleError } from '$lib/services/handle-error';
import { showToast } from '$lib/services/toast';
import { taskStore } from '$lib/stores/tasks.svelte';

const TASK_ORIGIN = 'task:';

export class BoardInkDrag {
  state = $state<InkDragState>({ active: false, inkId: null, origin: null });

  /** Follows the drag state and listens for drops outside any target; gives the function that stops. */
  follow(): () => void {
    const unsubscribe = subscribeInkDragState((state) => (this.state = state));
    const allow = (event: DragEvent) => this.#outsideTarget(event) && event.preventDefault();
    const drop = (event: Event) => {
      if (!this.#outsideTarget(event)) return;
      event.preventDefault();
      this.#removeDraggedInk();
    };
    window.addEventListener('dragover', allow);
    window.addEventListener('drop', drop);
    window.addEventListener('pointerup', drop, true);
    window.addEventListener('pointercancel', drop, true);
    return () => {
      unsubscribe();
      window.removeEventListener('dragover', allow);
      window.removeEventListener('drop', drop);
      window.removeEventListener('pointerup', drop, true);
      window.removeEventListener('pointercancel', drop, true);
    };
  }

  // A card's ink released over no drop target leaves that card.
  #removeDraggedInk(): void {
    const { origin, inkId } = readInkDragState();
    if (!origin?.startsWith(TASK_ORIGIN) || !inkDragUnderWay()) return;
    clearInkDrag();
    const label = inkId ? inkById.get(inkId)?.label : undefined;
    taskStore
      .setTaskInk(origin.slice(TASK_ORIGIN.length), null)
      .then(() => showToast(label ? `Removed ${label} ink` : 'Ink removed'))
      .catch((error) => handleError(error, { log: 'Failed to remove ink:', toast: 'Could not remove ink' }));
  }

  #outsideTarget(event: Event): boolean {
    const origin = readInkDragState().origin;
    if (!origin?.startsWith(TASK_ORIGIN) || !inkDragUnderWay()) return false;
    if (event instanceof PointerEvent) {
      // Only a pointer drag ends with its own pointer; a native drag cancels the pointer as it starts.
      if (event.pointerId !== inkDragPointer()) return false;
      return findInkTargetAt(event.clientX, event.clientY) === null;
    }
    return !(event.target instanceof Element && event.target.closest('[data-ink-target]'));
  }
}

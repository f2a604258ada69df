// The page-wide ink drag protocol: four globals on the window that say which ink is being dragged
// (or primed by a press), from where, and by which pointer; the state broadcast that follows every
// write; the hover and apply events sent to drop targets; the scribble drag's global and events;
// and the native drag data types. This module is the only writer of the drag globals.

import { emit, on, type InkApplyDetail, type InkDragState, type InkHoverDetail, type ScribbleDragPayload } from '$lib/events/page-events';
import { isInkId } from './catalogue';
import { hideInkDroplet } from './droplet.svelte';

/** The drop-target value of the ink tray's filter funnel. */
export const PALETTE_FILTER_TARGET = 'palette-filter';

/** Types under which a native ink drag carries its ink id, in the order a drop reads them. */
export const INK_DATA_TYPES = [
  'application/quorvel-ink',
  'text/quorvel-ink',
  'text/plain',
  'text',
  'text/plain;charset=utf-8',
  'public.utf8-plain-text',
  'public.text',
  'text/quorvel-filter'
] as const;
export const INK_SOURCE_DATA_TYPE = 'application/quorvel-source';
export const SCRIBBLE_DATA_TYPE = 'application/quorvel-scribble';

export interface InkDragGlobals {
  drag: string | null;
  prime: string | null;
  origin: string | null; // "palette", or "task:" and the task id
  pointer: number | null; // -1 for a native drag
}

/** The origin of a drag that began on a task card. */
export function taskOrigin(taskId: string): string {
  return `task:${taskId}`;
}

export function readInkDragState(): InkDragState {
  if (typeof window === 'undefined') return { active: false, inkId: null, origin: null };
  const inkId = window.__QUORVEL_ACTIVE_INK_DRAG__ ?? window.__QUORVEL_ACTIVE_INK_PRIME__ ?? null;
  return { active: inkId !== null, inkId, origin: window.__QUORVEL_ACTIVE_INK_ORIGIN__ ?? null };
}

export function broadcastInkDragState(): void {
  emit('quorvel-drag-state', readInkDragState());
}

/** Writes the given ink globals and then broadcasts the new state. */
export function setInkDragGlobals(values: Partial<InkDragGlobals>): void {
  if (typeof window === 'undefined') return;
  if ('drag' in values) window.__QUORVEL_ACTIVE_INK_DRAG__ = values.drag ?? null;
  if ('prime' in values) window.__QUORVEL_ACTIVE_INK_PRIME__ = values.prime ?? null;
  if ('origin' in values) window.__QUORVEL_ACTIVE_INK_ORIGIN__ = values.origin ?? null;
  if ('pointer' in values) window.__QUORVEL_ACTIVE_INK_POINTER__ = values.pointer ?? null;
  broadcastInkDragState();
}

/** Follows the drag state; the listener hears the current state at once. */
export function subscribeInkDragState(listener: (state: InkDragState) => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const stop = on('quorvel-drag-state', listener);
  broadcastInkDragState();
  return stop;
}

/** Whether an ink (not only a press that may become one) is being dragged. */
export function inkDragUnderWay(): boolean {
  return typeof window !== 'undefined' && Boolean(window.__QUORVEL_ACTIVE_INK_DRAG__);
}

/** The pointer of the ink drag under way: its id, -1 for a native drag, null for none. */
export function inkDragPointer(): number | null {
  return typeof window === 'undefined' ? null : (window.__QUORVEL_ACTIVE_INK_POINTER__ ?? null);
}

/** Ends every ink drag: all four globals back to null, the droplet hidden, the state broadcast. */
export function clearInkDrag(): void {
  if (typeof window === 'undefined') return;
  window.__QUORVEL_ACTIVE_INK_DRAG__ = null;
  window.__QUORVEL_ACTIVE_INK_PRIME__ = null;
  window.__QUORVEL_ACTIVE_INK_ORIGIN__ = null;
  window.__QUORVEL_ACTIVE_INK_POINTER__ = null;
  hideInkDroplet();
  broadcastInkDragState();
}

/** The drop target at a point: the element there, its nearest ink target, else its nearest card. */
export function findInkTargetAt(x: number, y: number): HTMLElement | null {
  if (typeof document === 'undefined' || typeof document.elementFromPoint !== 'function') return null;
  // The point may land on a drawing inside a target (an icon's svg), which is no HTMLElement.
  const element = document.elementFromPoint(x, y);
  if (!(element instanceof Element)) return null;
  return element.closest<HTMLElement>('[data-ink-target]') ?? element.closest<HTMLElement>('[data-task-id]');
}

export function sendInkHover(target: EventTarget, detail: InkHoverDetail): void {
  emit('quorvel-hover-ink', detail, target);
}

export function sendInkApply(target: EventTarget, detail: InkApplyDetail): void {
  emit('quorvel-apply-ink', detail, target);
}

/** Puts an ink and its origin on a native drag, under every type a drop may look for. */
export function writeInkDragData(data: DataTransfer, inkId: string, origin: string): void {
  for (const type of INK_DATA_TYPES) {
    try {
      data.setData(type, inkId);
    } catch {
      // Some engines refuse types they do not know; the others still carry the ink.
    }
  }
  data.setData(INK_SOURCE_DATA_TYPE, origin);
}

/** The ink a native drop carries: the first catalogue id among its ink types, else the drag globals. */
export function readDroppedInk(data: DataTransfer | null): string | null {
  for (const type of INK_DATA_TYPES) {
    const value = data?.getData(type)?.trim();
    if (isInkId(value)) return value;
  }
  return readInkDragState().inkId;
}

/** The note text of the scribble drag under way, if any. */
export function readScribbleDrag(): ScribbleDragPayload | null {
  return typeof window === 'undefined' ? null : (window.__QUORVEL_ACTIVE_SCRIBBLE__ ?? null);
}

/** Remembers the note text being dragged (blank text is not remembered). */
export function rememberScribbleDrag(payload: ScribbleDragPayload | null | undefined): void {
  if (typeof window === 'undefined') return;
  if (payload && typeof payload.text === 'string' && payload.text.trim() !== '') window.__QUORVEL_ACTIVE_SCRIBBLE__ = payload;
}

/** Forgets the note text being dragged. */
export function forgetScribbleDrag(): void {
  if (typeof window !== 'undefined') window.__QUORVEL_ACTIVE_SCRIBBLE__ = null;
}

/** A drag of note text begins: remembered, and announced to the ink tray. */
export function startScribbleDrag(payload: ScribbleDragPayload): void {
  if (typeof window === 'undefined') return;
  window.__QUORVEL_ACTIVE_SCRIBBLE__ = payload;
  emit('quorvel-scribble-drag-start', payload);
}

/** The drag of note text ends: forgotten, and announced to the ink tray. */
export function endScribbleDrag(): void {
  forgetScribbleDrag();
  emit('quorvel-scribble-drag-end', { active: false });
}

// The page-wide ink drag protocol: four globals on the window that say which ink is being dragged
// (or primed by a press), from where, and by which pointer; the state broadcast that follows every
// write; the hover and apply events sent to drop targets; and the native drag data types.

import { isInkId } from './catalogue';
import { hideInkDroplet } from './droplet.svelte';

export const INK_DRAG_STATE_EVENT = 'quorvel-drag-state';
export const INK_HOVER_EVENT = 'quorvel-hover-ink';
export const INK_APPLY_EVENT = 'quorvel-apply-ink';
export const INK_APPLIED_EVENT = 'quorvel:ink-applied';
export const SCRIBBLE_DRAG_START_EVENT = 'quorvel-scribble-drag-start';
export const SCRIBBLE_DRAG_END_EVENT = 'quorvel-scribble-drag-end';
export const SCRIBBLE_PROMOTED_EVENT = 'quorvel-scribble-promoted';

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

export interface ScribbleDragPayload {
  text: string;
  lineIds: string[];
  smartDue: unknown;
}

export interface InkDragState {
  active: boolean;
  inkId: string | null;
  origin: string | null;
}

export interface InkPoint {
  x: number;
  y: number;
}

export interface InkHoverDetail {
  active: boolean;
  position: InkPoint;
  inkId: string | null;
}

export interface InkApplyDetail {
  inkId: string;
  source: string; // "pointer-global", "pointer-task" or "marketing-script"
  position: InkPoint;
  origin: string | null;
}

declare global {
  interface Window {
    __QUORVEL_ACTIVE_INK_DRAG__?: string | null;
    __QUORVEL_ACTIVE_INK_PRIME__?: string | null;
    __QUORVEL_ACTIVE_INK_ORIGIN__?: string | null;
    __QUORVEL_ACTIVE_INK_POINTER__?: number | null;
    __QUORVEL_ACTIVE_SCRIBBLE__?: ScribbleDragPayload | null;
  }
}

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
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent<InkDragState>(INK_DRAG_STATE_EVENT, { detail: readInkDragState() }));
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
  const handler = (event: Event) => listener((event as CustomEvent<InkDragState>).detail);
  window.addEventListener(INK_DRAG_STATE_EVENT, handler);
  broadcastInkDragState();
  return () => window.removeEventListener(INK_DRAG_STATE_EVENT, handler);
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
  target.dispatchEvent(new CustomEvent<InkHoverDetail>(INK_HOVER_EVENT, { detail, bubbles: true }));
}

export function sendInkApply(target: EventTarget, detail: InkApplyDetail): void {
  target.dispatchEvent(new CustomEvent<InkApplyDetail>(INK_APPLY_EVENT, { detail, bubbles: true }));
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

// Dragging an ink with a pointer (mouse, pen or touch) from the ink tray or a task card: the droplet
// follows the pointer, drop targets under it hear hover events, and the target under the release
// point hears an apply event. One drag follows one pointer; other pointers are ignored.

import { inkById } from './catalogue';
import {
  DEFAULT_GRAB,
  DRAW_OFFSET,
  DROPLET_HEIGHT,
  DROPLET_WIDTH,
  hideInkDroplet,
  inkDropletRect,
  moveInkDroplet,
  showInkDroplet
} from './droplet.svelte';
import type { InkPoint } from '$lib/events/page-events';
import { clearInkDrag, findInkTargetAt, sendInkApply, sendInkHover, setInkDragGlobals } from './ink-drag';

export interface InkPointerDragOptions {
  inkId: string;
  origin: string; // "palette", or "task:" and the task id
  source: string; // "pointer-global" from the tray, "pointer-task" from a card
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * The grab point inside the droplet for a press at an offset inside the pressed element, as if the
 * element were centred in the droplet. An element without size keeps the default grab point.
 */
export function grabPointFor(offset: InkPoint, size: { width: number; height: number }): InkPoint {
  if (!(size.width > 0) || !(size.height > 0)) return { ...DEFAULT_GRAB };
  const x = clamp(offset.x, 0, size.width);
  const y = clamp(offset.y, 0, size.height);
  return {
    x: clamp(x + (DROPLET_WIDTH - size.width) / 2, 0, DROPLET_WIDTH),
    y: clamp(y + (DROPLET_HEIGHT - size.height) / 2, 0, DROPLET_HEIGHT)
  };
}

/**
 * Where the pointer really sits in the drawn droplet, or null when it sits where the grab point
 * says (within half a pixel). A position far outside the droplet means the page is zoomed: it is
 * divided by the visual viewport's scale (else the device pixel ratio) before it is trusted.
 */
export function calibratedGrab(pointer: InkPoint, rect: { left: number; top: number }, grab: InkPoint): InkPoint | null {
  let x = pointer.x - rect.left + DRAW_OFFSET.x;
  let y = pointer.y - rect.top + DRAW_OFFSET.y;
  const outside = x < -0.5 || x > DROPLET_WIDTH + 0.5 || y < -0.5 || y > DROPLET_HEIGHT + 0.5;
  if (outside) {
    const viewportScale = typeof window !== 'undefined' ? window.visualViewport?.scale : undefined;
    const ratio = typeof window !== 'undefined' ? window.devicePixelRatio : undefined;
    const scale = viewportScale && viewportScale > 0 ? viewportScale : ratio && ratio > 0 ? ratio : 1;
    x /= scale;
    y /= scale;
  }
  x = clamp(x, 0, DROPLET_WIDTH);
  y = clamp(y, 0, DROPLET_HEIGHT);
  return Math.abs(x - grab.x) > 0.5 || Math.abs(y - grab.y) > 0.5 ? { x, y } : null;
}

/**
 * Starts a pointer drag of an ink from a press on `element`. Gives a function that cancels it.
 */
export function startInkPointerDrag(press: PointerEvent, element: Element, options: InkPointerDragOptions): () => void {
  const pointerId = typeof press.pointerId === 'number' ? press.pointerId : -1;
  const rect = element.getBoundingClientRect();
  let grab = grabPointFor({ x: press.clientX - rect.left, y: press.clientY - rect.top }, rect);
  let pointer: InkPoint = { x: press.clientX, y: press.clientY };
  let calibrated = false;
  let target: HTMLElement | null = null;
  let ended = false;

  const place = () => ({ x: pointer.x - grab.x + DRAW_OFFSET.x, y: pointer.y - grab.y + DRAW_OFFSET.y });

  const calibrate = () => {
    if (calibrated || ended) return;
    const drawn = inkDropletRect();
    if (!drawn) return;
    calibrated = true;
    const better = calibratedGrab(pointer, drawn, grab);
    if (better) {
      grab = better;
      moveInkDroplet(place());
    }
  };

  const onMove = (event: PointerEvent) => {
    if (event.pointerId !== pointerId && pointerId !== -1) return;
    pointer = { x: event.clientX, y: event.clientY };
    calibrate();
    moveInkDroplet(place());
    const next = findInkTargetAt(pointer.x, pointer.y);
    if (target && next !== target) sendInkHover(target, { active: false, position: pointer, inkId: null });
    if (next) sendInkHover(next, { active: true, position: pointer, inkId: options.inkId });
    target = next;
  };

  const end = () => {
    if (ended) return;
    ended = true;
    hideInkDroplet();
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onCancel);
    if (target) sendInkHover(target, { active: false, position: { x: 0, y: 0 }, inkId: null });
    target = null;
    try {
      if (pointerId !== -1) element.releasePointerCapture?.(pointerId);
    } catch {
      // The capture is already gone when the element left the page during the drag.
    }
    grab = { ...DEFAULT_GRAB };
    clearInkDrag();
  };

  const onUp = (event: PointerEvent) => {
    if (event.pointerId !== pointerId && pointerId !== -1) return;
    const position = { x: event.clientX, y: event.clientY };
    const dropTarget = findInkTargetAt(position.x, position.y);
    if (dropTarget) sendInkApply(dropTarget, { inkId: options.inkId, source: options.source, position, origin: options.origin });
    end();
  };

  const onCancel = (event: PointerEvent) => {
    if (event.pointerId === pointerId || pointerId === -1) end();
  };

  try {
    if (pointerId !== -1) element.setPointerCapture?.(pointerId);
  } catch {
    // A synthetic press has no active pointer to capture; the window listeners still follow it.
  }
  setInkDragGlobals({ drag: options.inkId, prime: options.inkId, pointer: pointerId, origin: options.origin });
  showInkDroplet({
    ...place(),
    color: inkById.get(options.inkId)?.swatch ?? '#fff',
    width: DROPLET_WIDTH,
    height: DROPLET_HEIGHT
  });
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onCancel);
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(calibrate);
  return end;
}

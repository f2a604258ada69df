// What a coach mark must leave in sight, measured on the page: an element's box, or for a text
// area only the lines holding its caret or selection (the line being written), since the rest of a
// large editor may be covered.

import { caretCoordinates } from '$lib/components/composer/caret-coordinates';
import type { Box } from './coach-placement';

/** The mark on the hidden element that measures a caret; adding and removing it changes nothing drawn. */
export const CARET_MIRROR_ATTRIBUTE = 'data-quorvel-caret-mirror';

/** The boxes, in window pixels, of the elements the selectors find; those not drawn are left out. */
export function keepClearBoxes(selectors: readonly string[]): Box[] {
  const boxes: Box[] = [];
  for (const selector of selectors) {
    const element = document.querySelector(selector);
    if (!element) continue;
    const box = element instanceof HTMLTextAreaElement ? writtenLines(element) : element.getBoundingClientRect();
    if (box && box.width > 0 && box.height > 0) boxes.push({ left: box.left, top: box.top, width: box.width, height: box.height });
  }
  return boxes;
}

function writtenLines(area: HTMLTextAreaElement): Box | null {
  const rect = area.getBoundingClientRect();
  const start = caretCoordinates(area, area.selectionStart);
  const end = area.selectionEnd === area.selectionStart ? start : caretCoordinates(area, area.selectionEnd);
  const top = Math.max(rect.top, rect.top + start.top);
  const bottom = Math.min(rect.bottom, rect.top + end.top + end.height);
  return bottom > top ? { left: rect.left, top, width: rect.width, height: bottom - top } : null;
}

/** Whether a batch of page changes only measured a caret (and so moved nothing worth following). */
export function onlyCaretMeasures(records: readonly MutationRecord[]): boolean {
  const isMirror = (node: Node) => node instanceof Element && node.hasAttribute(CARET_MIRROR_ATTRIBUTE);
  return records.every((record) => record.type === 'childList' && [...record.addedNodes, ...record.removedNodes].every(isMirror));
}

// Where the composer's # menu goes. Horizontally at the caret, kept 12 px inside the composer on
// both sides (never left of 12 px). Vertically 16 px from the field: the composer sits at the foot
// of the window, so the menu opens above the field, and below it only when there is more room
// there. Its height is cut to the room it has, so every row can be seen and reached.

import { caretCoordinates } from './caret-coordinates';

const FIELD_GAP = 16;
/** The menu never touches the window's edge. */
const WINDOW_MARGIN = 8;

export interface MenuPlacement {
  left: number;
  top: number;
  maxHeight: number;
}

export function menuLeft(caretX: number, composerWidth: number, menuWidth: number): number {
  return Math.max(12, Math.min(caretX, composerWidth - menuWidth - 12));
}

/**
 * Vertical placement in window coordinates: `fieldTop` and `fieldBottom` are the field's edges,
 * `menuHeight` the menu's natural height (its rows, at most its own limit). Gives the menu's top
 * edge and the height it may take.
 */
export function menuVertical(
  fieldTop: number,
  fieldBottom: number,
  menuHeight: number,
  windowHeight: number
): { top: number; maxHeight: number } {
  const above = Math.max(0, fieldTop - FIELD_GAP - WINDOW_MARGIN);
  const below = Math.max(0, windowHeight - fieldBottom - FIELD_GAP - WINDOW_MARGIN);
  if (menuHeight <= above || above >= below) {
    const height = Math.min(menuHeight, above);
    return { top: fieldTop - FIELD_GAP - height, maxHeight: height };
  }
  return { top: fieldBottom + FIELD_GAP, maxHeight: Math.min(menuHeight, below) };
}

export function inkMenuPosition(
  field: HTMLInputElement,
  composer: HTMLElement,
  menu: HTMLElement,
  caret: number
): MenuPlacement {
  const fieldBox = field.getBoundingClientRect();
  const composerBox = composer.getBoundingClientRect();
  const caretX = caretCoordinates(field, caret).left + fieldBox.left - composerBox.left;
  // The natural height: every row (and the border), up to min(260 px, 45 % of the window).
  const limit = Math.min(260, 0.45 * window.innerHeight);
  const natural = Math.min(menu.scrollHeight + menu.offsetHeight - menu.clientHeight, limit);
  const { top, maxHeight } = menuVertical(fieldBox.top, fieldBox.bottom, natural, window.innerHeight);
  return {
    left: menuLeft(caretX, composer.clientWidth, menu.offsetWidth),
    top: top - composerBox.top,
    maxHeight
  };
}

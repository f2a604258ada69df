// Where the composer's # menu goes: horizontally at the caret, kept 12 px inside the composer on
// both sides (never left of 12 px), and 16 px below the field.

import { caretCoordinates } from './caret-coordinates';

export function menuLeft(caretX: number, composerWidth: number, menuWidth: number): number {
  return Math.max(12, Math.min(caretX, composerWidth - menuWidth - 12));
}

export function inkMenuPosition(
  field: HTMLInputElement,
  composer: HTMLElement,
  menu: HTMLElement,
  caret: number
): { left: number; top: number } {
  const fieldBox = field.getBoundingClientRect();
  const composerBox = composer.getBoundingClientRect();
  const caretX = caretCoordinates(field, caret).left + fieldBox.left - composerBox.left;
  return {
    left: menuLeft(caretX, composer.clientWidth, menu.offsetWidth),
    top: fieldBox.bottom - composerBox.top + 16
  };
}

// Where the pad's ink menu goes: 40 px below the caret's line, left at the caret, 12 px inside the
// text area on every side. When the menu would reach past the text area's foot, the text area
// scrolls by the overflow first; when even that leaves no room, the menu opens above the caret.
// Its height is cut to the text area, so every row can be seen.

import { caretCoordinates } from '$lib/components/composer/caret-coordinates';
import type { MenuPlacement } from '$lib/components/composer/menu-position';

const INSET = 12;
const BELOW = 40;

export function placeInkMenu(textarea: HTMLTextAreaElement, menu: HTMLElement, caret: number): MenuPlacement {
  const height = textarea.clientHeight;
  const width = textarea.clientWidth;
  const maxHeight = Math.max(0, Math.min(260, height - 2 * INSET));
  const natural = Math.min(menu.scrollHeight + menu.offsetHeight - menu.clientHeight, maxHeight);
  let at = caretCoordinates(textarea, caret);
  let top = at.top + BELOW;
  const overflow = top + natural - (height - INSET);
  if (overflow > 0) {
    const before = textarea.scrollTop;
    textarea.scrollTop = before + overflow;
    if (textarea.scrollTop !== before) {
      at = caretCoordinates(textarea, caret);
      top = at.top + BELOW;
    }
  }
  if (top + natural > height - INSET) top = Math.max(INSET, Math.min(at.top - 8 - natural, height - INSET - natural));
  top = Math.max(INSET, top);
  const left = Math.max(INSET, Math.min(at.left, width - menu.offsetWidth - INSET));
  return { left, top, maxHeight };
}

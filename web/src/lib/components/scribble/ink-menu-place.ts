// Where the pad's ink menu goes: 40 px below the caret's line, left at the caret, 12 px inside the
// pad's view on every side. When the menu would reach past the view's foot, the view scrolls by the
// overflow first; when even that leaves no room, the menu opens above the caret. Its height is cut
// to the view, so every row can be seen. The text area lies in the scrolling view (`scroller`) at
// its offset there; `caret` is an offset in the text area's text.

import { caretCoordinates } from '$lib/components/composer/caret-coordinates';
import type { MenuPlacement } from '$lib/components/composer/menu-position';

const INSET = 12;
const BELOW = 40;

export function placeInkMenu(scroller: HTMLElement, textarea: HTMLTextAreaElement, menu: HTMLElement, caret: number): MenuPlacement {
  const height = scroller.clientHeight;
  const width = scroller.clientWidth;
  const maxHeight = Math.max(0, Math.min(260, height - 2 * INSET));
  const natural = Math.min(menu.scrollHeight + menu.offsetHeight - menu.clientHeight, maxHeight);
  const caretAt = () => {
    const at = caretCoordinates(textarea, caret);
    return { left: textarea.offsetLeft + at.left, top: textarea.offsetTop + at.top - scroller.scrollTop };
  };
  let at = caretAt();
  let top = at.top + BELOW;
  const overflow = top + natural - (height - INSET);
  if (overflow > 0) {
    const before = scroller.scrollTop;
    scroller.scrollTop = before + overflow;
    if (scroller.scrollTop !== before) {
      at = caretAt();
      top = at.top + BELOW;
    }
  }
  if (top + natural > height - INSET) top = Math.max(INSET, Math.min(at.top - 8 - natural, height - INSET - natural));
  top = Math.max(INSET, top);
  const left = Math.max(INSET, Math.min(at.left, width - menu.offsetWidth - INSET));
  return { left, top, maxHeight };
}

// The note title field, the same in the pad's header and in the pages sheet: it opens focused with
// its text selected; Enter keeps the typed title, Escape drops it, and no key leaves the field for
// the pad's or the sheet's own shortcuts.

import type { PadPages } from './pad-pages.svelte';

/** Focuses the field and selects its text (an action for `use:`). */
export function focusSelect(node: HTMLInputElement): void {
  node.focus();
  node.select();
}

/** Handles a key in the title field; `done` runs once the renaming ends by Enter or Escape. */
export function renameKey(event: KeyboardEvent, pages: PadPages, done: () => void): void {
  event.stopPropagation();
  if (event.key === 'Enter') {
    event.preventDefault();
    pages.commitRename();
    done();
  } else if (event.key === 'Escape') {
    event.preventDefault();
    pages.cancelRename();
    done();
  }
}

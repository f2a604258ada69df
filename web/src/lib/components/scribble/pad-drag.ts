// What a drag of the pad's selected text carries to the ink tray: the task the tray makes takes the
// text as the pad shows it, without its marks, and the due date a phrase in it names.

import type { ScribbleDragPayload } from '$lib/events/page-events';
import { parseSmartDue } from '$lib/dates/date-phrases';
import { plainText } from '$lib/markdown/plain-text';

/** The selection's text trimmed (`picked`) and the payload for the tray, or null for a blank selection. */
export function dragPayload(selected: string, now: Date): { picked: string; payload: ScribbleDragPayload } | null {
  const picked = selected.trim();
  if (!picked) return null;
  const shown = plainText(picked).trim() || picked;
  const smartDue = parseSmartDue(shown, now);
  return { picked, payload: { text: shown, lineIds: [], smartDue: smartDue ?? undefined } };
}

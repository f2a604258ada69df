// The pad's Cmd/Ctrl shortcuts (the editor's own keys, the tables' and the ink menu's come first).

import { isCommandPressed } from '$lib/components/task-list/keys';

export type PadCommand = 'next-page' | 'previous-page' | 'new-page' | 'toggle-sheet' | 'bold' | 'italic' | 'promote';

/** The command a key press asks for, or null. */
export function padCommand(event: KeyboardEvent, platform: string): PadCommand | null {
  if (!isCommandPressed(event, platform)) return null;
  const key = event.key.toLowerCase();
  if ((event.key === '[' || event.key === ']') && !event.shiftKey && !event.altKey) return event.key === ']' ? 'next-page' : 'previous-page';
  if (key === 'n') return event.shiftKey ? 'toggle-sheet' : 'new-page';
  if (key === 'b') return 'bold';
  if (key === 'i') return 'italic';
  if (event.key === 'Enter') return 'promote';
  return null;
}

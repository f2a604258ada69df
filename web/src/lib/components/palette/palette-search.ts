// The command palette's search and keys: task titles in page order (at most eight), then the
// non-blank lines of the Inbox note page in document order (at most four). No other ranking.

import { INBOX_PAGE_ID, type ScribbleWorkspace } from '$lib/models/scribble';
import type { UiTask } from '$lib/models/task';

export const MAX_TASK_RESULTS = 8;
export const MAX_SCRIBBLE_RESULTS = 4;

export type PaletteResult =
  | { kind: 'task'; id: string; text: string }
  | { kind: 'scribble'; id: string; text: string };

/** The results for the query (trimmed, any case; empty matches everything). */
export function searchPalette(query: string, tasks: readonly UiTask[], workspace: ScribbleWorkspace): PaletteResult[] {
  const needle = query.trim().toLowerCase();
  const results: PaletteResult[] = [];
  for (const task of tasks) {
    if (results.length === MAX_TASK_RESULTS) break;
    if (task.title.toLowerCase().includes(needle)) results.push({ kind: 'task', id: task.id, text: task.title });
  }
  const inbox = workspace.pages.find((page) => page.id === INBOX_PAGE_ID);
  let found = 0;
  for (const line of inbox?.document.lines ?? []) {
    if (found === MAX_SCRIBBLE_RESULTS) break;
    if (line.text.trim() === '' || !line.text.toLowerCase().includes(needle)) continue;
    results.push({ kind: 'scribble', id: `scribble-current-${found}`, text: line.text });
    found += 1;
  }
  return results;
}

export type PaletteKeyAction = { type: 'close' } | { type: 'move'; index: number } | { type: 'choose'; result: PaletteResult } | null;

/** What a key does while the palette is open, given the active index and the results. */
export function paletteKey(key: string, active: number, results: readonly PaletteResult[]): PaletteKeyAction {
  switch (key) {
    case 'Escape':
      return { type: 'close' };
    case 'ArrowDown':
      return { type: 'move', index: Math.max(0, Math.min(active + 1, results.length - 1)) };
    case 'ArrowUp':
      return { type: 'move', index: Math.max(0, active - 1) };
    case 'Enter': {
      const result = results[active];
      return result ? { type: 'choose', result } : null;
    }
    default:
      return null;
  }
}

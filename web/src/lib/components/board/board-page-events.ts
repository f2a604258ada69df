// What the main page follows on the window besides its own clicks: the page's keyboard shortcuts
// (focus the composer, the command palette, the shortcuts sheet), the demo scripts' requests (a
// tab, closing the settings panel), and the tour's cues (an ink applied, a task made from notes).

import { on } from '$lib/events/page-events';
import { isCommandPressed, isFocusComposerKey, isTypingTarget } from '$lib/components/task-list/keys';
import { isTabId } from '$lib/components/titlebar/titlebar-tabs';
import { platformName } from '$lib/utils/platform-keys';
import type { BoardController } from './board-controller.svelte';

function onKey(board: BoardController, event: KeyboardEvent): void {
  if (isTypingTarget(event.target)) return;
  if (isFocusComposerKey(event)) {
    if (board.covered()) return;
    event.preventDefault();
    board.selectTab('tasks');
    void board.focusComposer();
    return;
  }
  if (!isCommandPressed(event, platformName())) return;
  const { panels } = board;
  if (event.key === 'k' || event.key === 'K') {
    if (panels.settingsOpen || panels.signInOpen || panels.historyOpen || board.quickCapture.open) return;
    event.preventDefault();
    panels.paletteOpen = true;
  } else if (event.key === '/' || event.key === '?') {
    event.preventDefault();
    panels.shortcutsOpen = true;
  }
}

/** Follows the keys and the page events; gives the function that stops. */
export function followPageEvents(board: BoardController): () => void {
  const keydown = (event: KeyboardEvent) => onKey(board, event);
  window.addEventListener('keydown', keydown);
  const stops = [
    on('quorvel:request-tab', (detail) => {
      const tab: unknown = detail?.tab;
      if (isTabId(tab)) board.selectTab(tab);
    }),
    on('quorvel:close-settings', () => (board.panels.settingsOpen = false)),
    on('quorvel:ink-applied', () => board.tour.inkWasApplied()),
    on('quorvel-task-promoted', (detail) => {
      const taskId: unknown = detail?.taskId;
      const id = typeof taskId === 'string' ? taskId : undefined;
      if (board.tour.taskPromoted(id) && id !== undefined) void board.revealQuietly(id);
    })
  ];
  return () => {
    window.removeEventListener('keydown', keydown);
    for (const stop of stops) stop();
  };
}

// Everything the main page starts at mount, in its order: the geometry restore, and beside it (not
// after it: the restore waits on the window manager) the main block with the native links. The
// returned function undoes it all, also what is still starting when the page goes away.

import { ensureNotificationPermission } from '$lib/services/desktop.service';
import { isNativeShell } from '$lib/services/native-bridge';
import { onToast } from '$lib/services/toast';
import { bringWindowForward } from '$lib/services/window.service';
import { windowStateStore } from '$lib/stores/window-state.svelte';
import type { BoardController } from './board-controller.svelte';
import { followDemos } from './board-demos';
import { followPageEvents } from './board-page-events';
import { checkDueTasks, DUE_CHECK_INTERVAL_MS, follow, handleReminder } from './native-links';
import { appendPageLog, ensurePageLog } from './page-log';

type Cleanup = () => void;

export function startBoard(board: BoardController): Cleanup {
  const cleanups: Cleanup[] = [];
  let ended = false;
  const keep = (cleanup: Cleanup | null) => cleanup && (ended ? cleanup() : cleanups.push(cleanup));
  void windowStateStore.restoreWindowState().then(keep);
  if (isNativeShell()) void bringWindowForward('Failed to bring window to foreground:');
  ensurePageLog();
  appendPageLog({ type: 'info', message: 'App mounted' });
  keep(followPageEvents(board));
  void followDemos(board.demoStage).then(keep);
  if (board.tour.resumed) void board.tour.enterFirstStep();
  void ensureNotificationPermission();
  keep(board.inkDrag.follow());
  keep(onToast((message) => board.toasts.show(message)));
  keep(board.account.follow());
  void follow('reminder-triggered', 'Failed to attach reminder listener:', handleReminder).then(keep);
  void checkDueTasks();
  const timer = setInterval(() => void checkDueTasks(), DUE_CHECK_INTERVAL_MS);
  keep(() => clearInterval(timer));
  board.quickCapture.follow(keep);
  return () => {
    ended = true;
    for (const cleanup of cleanups.splice(0).reverse()) cleanup();
    board.toasts.dispose();
    board.quickCapture.dispose();
  };
}

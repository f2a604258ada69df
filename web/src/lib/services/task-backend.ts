// Where the page keeps its tasks locally: the native task store (through the app's commands) when
// the page runs in the desktop shell, else the browser cache. The choice is made once, at the
// first task operation, and holds for the life of the page; the task service is the only caller.

import { browserTaskBackend } from './browser-task-backend';
import { isNativeShell } from './native-bridge';
import { nativeTaskBackend } from './native-task-backend';
import type { TaskBackend } from './task-backend.types';

let chosen: TaskBackend | null = null;

/** The backend of this page, chosen at the first call. */
export function taskBackend(): TaskBackend {
  chosen ??= isNativeShell() ? nativeTaskBackend : browserTaskBackend;
  return chosen;
}

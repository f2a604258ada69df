// What the user is told when a store file could not be read and was kept aside (renamed beside
// itself) so that its store could start empty: what was lost from view, and where the copy is.
// Only files whose loss the user would notice are told; a lost window size is not.

import { handleError } from './handle-error';

const LOST_FROM_VIEW: Record<string, string> = {
  'scribble.json': 'Your notes could not be read, so the pad started empty.',
  'settings.json': 'Your settings could not be read, so they are back to their defaults.',
  'auth.json': 'Your sign-in could not be read, so this device is signed out.',
  'task-mutations.json': 'The task changes waiting to sync could not be read, so they will not be sent.',
  'scribble-mutations.json': 'The notes waiting to sync could not be read, so they will not be sent.',
  'web-tasks.json': 'Your tasks could not be read, so the list started empty.'
};

/** The notice of a store file kept aside, or null for a file whose loss goes unnoticed. */
export function keptAsideMessage(fileName: string, copy: string): string | null {
  const lost = LOST_FROM_VIEW[fileName];
  return lost ? `${lost} The unreadable file was kept as ${copy} in the data folder.` : null;
}

/** Tells the user (as a lasting notice) that `fileName` was kept aside as `copy`. */
export function reportKeptAside(fileName: string, copy: string): void {
  const message = keptAsideMessage(fileName, copy);
  const log = `[storeAdapter] ${fileName} could not be read; it was kept as ${copy}.`;
  if (message === null) console.warn(log);
  else handleError(undefined, { log, toast: message, lasting: `kept-aside:${fileName}` });
}

// The hosted `scribbles` row of the signed-in user, as the scribble service calls it. The hosted
// backend is not wired into this build: every operation fails the way an unconfigured backend
// does, so the service keeps to `scribble.json` and nothing leaves the machine.

import { BACKEND_NOT_CONFIGURED } from './supabase-task-adapter';

/** The hosted copy of the workspace: its stored text and the time of the write that made it. */
export interface RemoteScribble {
  content: string;
  updatedAt: string;
}

function notConfigured(): Promise<never> {
  return Promise.reject(new Error(BACKEND_NOT_CONFIGURED));
}

/** The user's row, or null when there is none. */
export function fetchRemoteScribble(): Promise<RemoteScribble | null> {
  return notConfigured();
}

export function persistRemoteScribble(_content: string, _updatedAt: string): Promise<void> {
  return notConfigured();
}

/** Follows the user's row: the handler hears each inserted or updated row, and null for a deletion. */
export function subscribeToRemoteScribble(_handler: (row: RemoteScribble | null) => void): Promise<() => void> {
  return notConfigured();
}

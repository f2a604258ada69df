// The hosted `user_settings` row, as the settings store calls it. The hosted backend is not wired
// into this build: there is never a row to fetch, a push fails the way an unconfigured backend does
// (the store only logs it; the local record is never touched), and a subscription delivers nothing.
// The signatures are the ones the settings store relies on, so wiring the backend in changes no
// caller.

import { BACKEND_NOT_CONFIGURED } from './supabase-task-adapter';

/** The signed-in user's stored settings object, or null when there is none. */
export async function fetchRemoteSettings(): Promise<Record<string, unknown> | null> {
  return null;
}

export function persistRemoteSettings(_record: Record<string, unknown>): Promise<void> {
  return Promise.reject(new Error(BACKEND_NOT_CONFIGURED));
}

/** Calls `onChange` with every settings object the row takes; resolves with the unsubscribe. */
export async function subscribeToRemoteSettings(_onChange: (payload: Record<string, unknown>) => void): Promise<() => void> {
  return () => {};
}

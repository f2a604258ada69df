// The hosted `user_settings` row of the signed-in user, as the settings store calls it. A backend
// without the table turns settings sync off quietly until the page reloads.

import type { RealtimeChannel } from '@supabase/supabase-js';
import { dropUserChannel, freshChannel, leaveChannel, remoteError, requireSession, type BackendErrorFields } from './supabase-client';

const LOG = '[supabaseSettingsAdapter]';
const UNAVAILABLE_CODES = new Set(['42P01', 'PGRST201', 'PGRST202', 'PGRST204', 'PGRST205']);

interface Reply<T> {
  data: T | null;
  error: BackendErrorFields | null;
  status: number;
}

let remoteSettingsAvailable: boolean | undefined;
const subscriptions = new Map<string, RealtimeChannel>();

export function resetSettingsAdapterState(): void {
  remoteSettingsAvailable = undefined;
  subscriptions.clear();
}

export function isSettingsTableUnavailable(error: BackendErrorFields): boolean {
  if (error.code && UNAVAILABLE_CODES.has(error.code)) return true;
  const text = [error.message, error.details, error.hint].filter(Boolean).join(' ').toLowerCase();
  return text.includes('does not exist') || text.includes('schema cache');
}

function turnOff(): void {
  console.warn(`${LOG} user_settings table unavailable; disabling remote settings sync.`);
  remoteSettingsAvailable = false;
}

/** The signed-in user's stored settings object, or null when there is none. */
export async function fetchRemoteSettings(): Promise<Record<string, unknown> | null> {
  if (remoteSettingsAvailable === false) return null;
  const { client, userId } = await requireSession();
  const reply = (await client
    .from('user_settings')
    .select('payload')
    .eq('user_id', userId)
    .limit(1)
    .maybeSingle()) as Reply<{ payload?: Record<string, unknown> | null }>;
  if (reply.error) {
    if (isSettingsTableUnavailable(reply.error)) {
      turnOff();
      return null;
    }
    throw remoteError(`Failed to fetch user settings: ${reply.error.message ?? ''}`, reply.error, reply.status);
  }
  remoteSettingsAvailable = true;
  return reply.data?.payload ?? null;
}

export async function persistRemoteSettings(payload: Record<string, unknown>): Promise<void> {
  if (remoteSettingsAvailable === false) return;
  const { client, userId } = await requireSession();
  const reply = (await client.from('user_settings').upsert({ user_id: userId, payload }, { onConflict: 'user_id' })) as Reply<unknown>;
  if (reply.error) {
    if (isSettingsTableUnavailable(reply.error)) return turnOff();
    throw remoteError(`Failed to persist user settings: ${reply.error.message ?? ''}`, reply.error, reply.status);
  }
  remoteSettingsAvailable = true;
}

/**
 * Calls `onChange` with every settings object the row takes, and `onLive` whenever the channel
 * starts or stops receiving them; resolves with the unsubscribe without waiting for the channel.
 */
export async function subscribeToRemoteSettings(
  onChange: (payload: Record<string, unknown>) => void,
  onLive: (live: boolean) => void = () => {}
): Promise<() => void> {
  if (remoteSettingsAvailable === false) return () => {};
  const { client, userId } = await requireSession();
  dropUserChannel(subscriptions, client, userId);
  const channel = (await freshChannel(client, `user_settings:${userId}`)).on(
    'postgres_changes',
    { event: '*', schema: 'public', table: 'user_settings', filter: `user_id=eq.${userId}` },
    (change) => {
      const payload = (change.new as { payload?: unknown } | null)?.payload;
      if (payload && typeof payload === 'object') onChange(payload as Record<string, unknown>);
    }
  );
  channel.subscribe((status) => {
    if (status === 'SUBSCRIBED') remoteSettingsAvailable = true;
    onLive(status === 'SUBSCRIBED');
  });
  subscriptions.set(userId, channel);
  return () => {
    if (subscriptions.get(userId) === channel) subscriptions.delete(userId);
    void leaveChannel(client, channel);
  };
}

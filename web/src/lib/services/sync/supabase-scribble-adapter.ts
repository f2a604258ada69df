// The hosted `scribbles` row of the signed-in user (one row per user), as the scribble service
// calls it. Reads name the user's id besides relying on the backend's row access rules.

import type { RealtimeChannel } from '@supabase/supabase-js';
import { dropUserChannel, freshChannel, leaveChannel, remoteError, requireSession, type BackendErrorFields } from './supabase-client';

/** The hosted copy of the workspace: its stored text and the time of the write that made it. */
export interface RemoteScribble {
  content: string;
  updatedAt: string;
}

interface ScribbleRow {
  content?: string | null;
  updated_at?: string | null;
}

interface Reply<T> {
  data: T | null;
  error: BackendErrorFields | null;
  status: number;
}

const subscriptions = new Map<string, RealtimeChannel>();

export function fromScribbleRow(row: ScribbleRow, now: Date = new Date()): RemoteScribble {
  return { content: row.content ?? '', updatedAt: row.updated_at ?? now.toISOString() };
}

/** The user's row, or null when there is none. */
export async function fetchRemoteScribble(): Promise<RemoteScribble | null> {
  const { client, userId } = await requireSession();
  const reply = (await client
    .from('scribbles')
    .select('content,updated_at')
    .eq('user_id', userId)
    .limit(1)
    .maybeSingle()) as Reply<ScribbleRow>;
  if (reply.error) {
    if (reply.error.code === 'PGRST116') return null;
    throw remoteError(`Failed to fetch scribble: ${reply.error.message ?? ''}`, reply.error, reply.status);
  }
  return reply.data ? fromScribbleRow(reply.data) : null;
}

export async function persistRemoteScribble(content: string, updatedAt: string): Promise<void> {
  const { client, userId } = await requireSession();
  const reply = (await client
    .from('scribbles')
    .upsert({ user_id: userId, content, updated_at: updatedAt }, { onConflict: 'user_id' })) as Reply<unknown>;
  if (reply.error) throw remoteError(`Failed to persist scribble: ${reply.error.message ?? ''}`, reply.error, reply.status);
}

/** Follows the user's row: the handler hears each inserted or updated row, and null for a deletion. */
export async function subscribeToRemoteScribble(handler: (row: RemoteScribble | null) => void): Promise<() => void> {
  const { client, userId } = await requireSession();
  dropUserChannel(subscriptions, client, userId);
  const channel = (await freshChannel(client, `scribbles:${userId}`)).on(
    'postgres_changes',
    { event: '*', schema: 'public', table: 'scribbles', filter: `user_id=eq.${userId}` },
    (change) => {
      if (change.eventType === 'DELETE') handler(null);
      else handler(fromScribbleRow(change.new as ScribbleRow));
    }
  );
  channel.subscribe();
  subscriptions.set(userId, channel);
  return () => {
    if (subscriptions.get(userId) === channel) subscriptions.delete(userId);
    void leaveChannel(client, channel);
  };
}

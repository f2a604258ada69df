// The hosted backend's account calls, as the account store makes them: the session the client
// keeps, its session events, signing in, up and out, the three ways a confirmation link finishes a
// sign-up, and deleting the account through the backend's function. Each reply keeps the client's
// own error, whose message the store shows and traces; nothing here decides what a reply means.

import type { Session, SupabaseClient } from '@supabase/supabase-js';
import { getSupabaseClient } from './supabase-client';

export type HostedSession = Session;

/** A session the backend gave, or its refusal. */
export interface SessionReply {
  session: Session | null;
  error: Error | null;
}

export interface HostedAuth {
  /** The session the client keeps (from the session file, refreshed when due). */
  currentSession(): Promise<SessionReply>;
  /** Hears the client's session events by name; gives the function that stops hearing them. */
  onSessionEvent(run: (event: string, session: Session | null) => void): () => void;
  signIn(email: string, password: string): Promise<SessionReply>;
  /** The reply's `data` is what the caller of a sign-up is given back. */
  signUp(email: string, password: string, redirect: string | null): Promise<SessionReply & { data: unknown }>;
  /** Rejects with the client's error. */
  signOut(): Promise<void>;
  /**
   * Deletes the signed-in account through the backend's `delete-account` function, then forgets the
   * session here; false (and nothing deleted) when no user is signed in. Rejects with the
   * function's refusal.
   */
  deleteAccount(accessToken: string | null): Promise<boolean>;
  /** Finishes a PKCE flow started on this device. */
  exchangeCode(code: string): Promise<SessionReply>;
  verifyTokenHash(tokenHash: string, type: string): Promise<SessionReply>;
  /** Takes a token pair as the session; the session itself is read with `currentSession`. */
  adoptTokens(accessToken: string, refreshToken: string): Promise<{ error: Error | null }>;
}

const DELETE_FAILED = 'Failed to delete account.';

export function hostedAuth(client: SupabaseClient): HostedAuth {
  const { auth } = client;
  return {
    async currentSession() {
      const { data, error } = await auth.getSession();
      return { session: data.session, error };
    },
    onSessionEvent(run) {
      const { data } = auth.onAuthStateChange(run);
      return () => data.subscription.unsubscribe();
    },
    async signIn(email, password) {
      const { data, error } = await auth.signInWithPassword({ email, password });
      return { session: data.session, error };
    },
    async signUp(email, password, redirect) {
      const { data, error } = await auth.signUp({ email, password, options: redirect ? { emailRedirectTo: redirect } : {} });
      return { session: data.session, error, data };
    },
    async signOut() {
      const { error } = await auth.signOut();
      if (error) throw error;
    },
    async deleteAccount(accessToken) {
      const { data: current } = await auth.getUser();
      if (!current.user) return false;
      const { data, error } = await client.functions.invoke('delete-account', {
        headers: accessToken ? { Authorization: `Bearer ${accessToken}` } : {}
      });
      if (error) throw new Error(error.message || DELETE_FAILED);
      const reply = data as { success?: unknown; error?: unknown } | null;
      if (reply?.success !== true) throw new Error(typeof reply?.error === 'string' && reply.error ? reply.error : DELETE_FAILED);
      await auth.signOut({ scope: 'local' }).catch(() => undefined);
      return true;
    },
    async exchangeCode(code) {
      const { data, error } = await auth.exchangeCodeForSession(code);
      return { session: data.session, error };
    },
    async verifyTokenHash(tokenHash, type) {
      const { data, error } = await auth.verifyOtp({ token_hash: tokenHash, type: type as 'signup' });
      return { session: data.session, error };
    },
    async adoptTokens(accessToken, refreshToken) {
      const { error } = await auth.setSession({ access_token: accessToken, refresh_token: refreshToken });
      return { error };
    }
  };
}

/** The page's hosted account calls; rejects when the build names no backend. */
export async function getHostedAuth(): Promise<HostedAuth> {
  return hostedAuth(await getSupabaseClient());
}

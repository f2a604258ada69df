// The hosted backend's client for the whole page, the session lookup every table operation starts
// with, and the error wording the adapters share.
//
// The backend's address and public key come from the build environment (PUBLIC_SUPABASE_URL,
// PUBLIC_SUPABASE_ANON_KEY); a build without them runs without sync. Test builds (`--mode test`)
// may instead be pointed at a local backend through the local-storage entry
// `quorvel:test-backend` ({"url", "anonKey"}), written before the page starts; release builds
// compile that branch out.
//
// The client library is loaded only when a backend is configured and the page first asks for the
// client: an unconfigured build never reads it, and a configured one does not read it before its
// first paint.
//
// Every request the client makes has a time limit (`REQUEST_TIME_LIMIT_MS`, reply and body
// together): a backend that takes the connection and never answers fails the request as a passing
// failure, like a network error, so nothing that waits for it (a flush, "Sync now", the account's
// list) waits for good. Whether the backend answers in time is kept in `backendAnswering`.

import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import { ValueStore } from '$lib/stores/value-store.svelte';
import { openStore } from '../store-adapter';

export const BACKEND_NOT_CONFIGURED = 'Supabase environment variables are not configured';
export const NO_SESSION = 'No active Supabase session';
export const AUTH_STORE_FILE = 'auth.json';
const TEST_BACKEND_KEY = 'quorvel:test-backend';
/** How long one hosted request may take, reply and body together (ms). */
export const REQUEST_TIME_LIMIT_MS = 20_000;

export interface BackendConfig {
  url: string;
  anonKey: string;
  /** The time limit of each request (ms); only a test backend sets another one. */
  requestTimeoutMs: number;
}

/** False from a request that ran out of time until the backend's next answer. */
export const backendAnswering = new ValueStore(true);

/** A request the backend did not answer within the time limit. */
export class RequestTimeoutError extends Error {
  constructor(limitMs: number) {
    super(`The sync service did not answer within ${Math.round(limitMs / 1000)} s`);
    this.name = 'TimeoutError';
    // The table adapters' error texts carry the stack as details; a timeout has nothing to add.
    this.stack = '';
  }
}

const present = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

function testBackend(): BackendConfig | null {
  try {
    const stored = JSON.parse(globalThis.localStorage?.getItem(TEST_BACKEND_KEY) ?? 'null') as Partial<BackendConfig> | null;
    if (!stored || !present(stored.url) || !present(stored.anonKey)) return null;
    const limit = stored.requestTimeoutMs;
    const requestTimeoutMs = typeof limit === 'number' && limit > 0 ? limit : REQUEST_TIME_LIMIT_MS;
    return { url: stored.url, anonKey: stored.anonKey, requestTimeoutMs };
  } catch {
    return null;
  }
}

/** The backend this page talks to, or null when the build names none. */
export function backendConfig(): BackendConfig | null {
  if (import.meta.env.MODE === 'test') {
    const local = testBackend();
    if (local) return local;
  }
  const url: unknown = import.meta.env.PUBLIC_SUPABASE_URL;
  const anonKey: unknown = import.meta.env.PUBLIC_SUPABASE_ANON_KEY;
  return present(url) && present(anonKey) ? { url, anonKey, requestTimeoutMs: REQUEST_TIME_LIMIT_MS } : null;
}

function setAnswering(answering: boolean): void {
  if (backendAnswering.current !== answering) backendAnswering.set(answering);
}

// Statuses whose reply has no body (a Response made with one throws).
const BODILESS = new Set([101, 204, 205, 304]);

/** `fetch` with a time limit over the reply and its body; a caller's own abort still works. */
export function timedFetch(limitMs: number, base: typeof fetch = (...args) => fetch(...args)): typeof fetch {
  return async (input, init = {}) => {
    const controller = new AbortController();
    const callerSignal = init.signal;
    const forwardAbort = () => controller.abort(callerSignal?.reason);
    if (callerSignal?.aborted) forwardAbort();
    else callerSignal?.addEventListener('abort', forwardAbort, { once: true });
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, limitMs);
    try {
      const response = await base(input, { ...init, signal: controller.signal });
      // The body is read under the same limit: a reply that stalls halfway is no answer either.
      const body = BODILESS.has(response.status) ? null : await response.arrayBuffer();
      setAnswering(true);
      return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
    } catch (error) {
      if (!timedOut) throw error;
      setAnswering(false);
      throw new RequestTimeoutError(limitMs);
    } finally {
      clearTimeout(timer);
      callerSignal?.removeEventListener('abort', forwardAbort);
    }
  };
}

/** The client library's session storage: keys of the store file `auth.json`. */
const sessionStorage = {
  async getItem(key: string): Promise<string | null> {
    const value = await (await openStore(AUTH_STORE_FILE)).get<unknown>(key);
    return typeof value === 'string' ? value : null;
  },
  async setItem(key: string, value: string): Promise<void> {
    const file = await openStore(AUTH_STORE_FILE);
    await file.set(key, value);
    await file.save();
  },
  async removeItem(key: string): Promise<void> {
    const file = await openStore(AUTH_STORE_FILE);
    await file.delete(key);
    await file.save();
  }
};

let cached: Promise<SupabaseClient> | null = null;

/** The one client of the page, made on first use; rejects when the build names no backend. */
export function getSupabaseClient(): Promise<SupabaseClient> {
  if (cached) return cached;
  const config = backendConfig();
  if (!config) return Promise.reject(new Error(BACKEND_NOT_CONFIGURED));
  const made = import('@supabase/supabase-js').then(({ createClient }) =>
    createClient(config.url, config.anonKey, {
      global: { fetch: timedFetch(config.requestTimeoutMs) },
      auth: {
        storage: sessionStorage,
        autoRefreshToken: true,
        persistSession: true,
        // Callback links are taken by the account store, which checks them first.
        detectSessionInUrl: false,
        flowType: 'pkce'
      }
    })
  );
  cached = made;
  // A library that failed to load is tried again on the next use.
  made.catch(() => {
    if (cached === made) cached = null;
  });
  return made;
}

export interface ActiveSession {
  client: SupabaseClient;
  userId: string;
}

export async function requireSession(): Promise<ActiveSession> {
  const client = await getSupabaseClient();
  const { data, error } = await client.auth.getSession();
  if (error) throw new Error(`Failed to read Supabase session: ${error.message}`);
  const userId = data.session?.user?.id;
  if (!userId) throw new Error(NO_SESSION);
  return { client, userId };
}

/** What a backend error carries: PostgREST's fields and the HTTP status of the reply. */
export interface BackendErrorFields {
  message?: string;
  details?: string | null;
  hint?: string | null;
  code?: string | null;
}

/** A refusal or failure reported by the backend, with its code and the reply's HTTP status. */
export class RemoteError extends Error {
  readonly code: string | null;
  readonly status: number | null;

  constructor(message: string, code: string | null, status: number | null) {
    super(message);
    this.name = 'RemoteError';
    this.code = code;
    this.status = status;
  }
}

/** "code {code} — message — details — hint", leaving out the empty parts. */
export function formatSupabaseError(error: BackendErrorFields): string {
  const parts = [error.message, error.details, error.hint].filter((part): part is string => present(part));
  const body = parts.length > 0 ? parts : [JSON.stringify(error)];
  return (error.code ? [`code ${error.code}`, ...body] : body).join(' — ');
}

/** Wraps a backend error under the caller's wording, keeping its code and status. */
export function remoteError(message: string, error: BackendErrorFields, status?: number): RemoteError {
  return new RemoteError(message, error.code || null, typeof status === 'number' && status > 0 ? status : null);
}

const TRANSIENT_STATUS = new Set([401, 408, 429]);
const HANDLED_MISSING_COLUMN = new Set(['42703', 'PGRST204']);

/**
 * Whether an error will never succeed on a retry: an HTTP 4xx refusal other than 401, 408 and 429,
 * or a data (22), integrity (23) or schema (42) SQLSTATE other than the missing-column cases the
 * adapters handle. Network failures, 5xx replies and a missing session are worth retrying.
 */
export function isPermanentFailure(error: unknown): boolean {
  if (!(error instanceof RemoteError)) return false;
  if (error.status !== null && TRANSIENT_STATUS.has(error.status)) return false;
  const code = error.code ?? '';
  if (/^(22|23|42)[0-9A-Z]{3}$/.test(code) && !HANDLED_MISSING_COLUMN.has(code)) return true;
  return error.status !== null && error.status >= 400 && error.status < 500 && !HANDLED_MISSING_COLUMN.has(code);
}

/** True when realtime tracing was asked for through the global or local-storage switch. */
export function isRealtimeDebugEnabled(): boolean {
  const global = (globalThis as { QUORVEL_DEBUG_REALTIME?: unknown }).QUORVEL_DEBUG_REALTIME;
  if (global) return true;
  try {
    return globalThis.localStorage?.getItem('QUORVEL_DEBUG_REALTIME') === '1';
  } catch {
    return false;
  }
}

export function debugRealtime(module: string, ...details: unknown[]): void {
  if (isRealtimeDebugEnabled()) console.debug(`[${module}]`, ...details);
}

/** The status of a realtime channel join, as the client library reports it. */
export function joinChannel(channel: ReturnType<SupabaseClient['channel']>, trace: (...details: unknown[]) => void): Promise<void> {
  if (channel.state === 'joined') return Promise.resolve();
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR') {
        const detail: unknown = err;
        const message =
          typeof detail === 'string' ? detail : detail instanceof Error ? detail.message : detail ? JSON.stringify(detail) : '';
        trace('channel error', message, channel.topic);
        reject(new Error(message || 'Supabase realtime channel error'));
      } else if (status === 'TIMED_OUT') {
        trace('channel timed out');
        reject(new Error('Supabase realtime channel timeout'));
      }
    });
  });
}

/** Makes `pageSourceId`: a random UUID v4 when offered, else random base-36 text. */
export function makePageSourceId(): string {
  try {
    if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  } catch {
    // Not offered outside a secure context.
  }
  return Math.random().toString(36).slice(2) + Math.random().toString(36).slice(2);
}

const leaving = new WeakMap<RealtimeChannel, Promise<unknown>>();

/** Leaves a channel once, however often it is asked; settles when the channel is gone. */
export function leaveChannel(client: SupabaseClient, channel: RealtimeChannel): Promise<unknown> {
  let left = leaving.get(channel);
  if (!left) {
    left = client.removeChannel(channel).catch(() => undefined);
    leaving.set(channel, left);
  }
  return left;
}

/**
 * The channel of `topic`. The client hands back a channel of the same topic while it is still
 * there, even one that is leaving, and subscribing that one again does nothing: a subscription
 * made on it would never hear a thing. A channel this page is leaving is waited out first; one
 * still in use is shared, as the client does.
 */
export async function freshChannel(
  client: SupabaseClient,
  topic: string,
  params?: Parameters<SupabaseClient['channel']>[1]
): Promise<RealtimeChannel> {
  const stale = client.getChannels().filter((channel) => channel.topic === `realtime:${topic}` && leaving.has(channel));
  await Promise.all(stale.map((channel) => leaving.get(channel)));
  return client.channel(topic, params);
}

/**
 * Leaves and forgets the channel kept for `userId` in `channels`, so that each table has one live
 * subscription per user. True when there was one.
 */
export function dropUserChannel(channels: Map<string, RealtimeChannel>, client: SupabaseClient, userId: string): boolean {
  const existing = channels.get(userId);
  if (!existing) return false;
  channels.delete(userId);
  void leaveChannel(client, existing);
  return true;
}

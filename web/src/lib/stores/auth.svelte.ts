// The page's account state: signs in, signs up, signs out, deletes the account, and takes the
// callback links that finish an e-mail confirmation (a `quorvel://auth/callback` deep link or the
// page's own address). Every step leaves a trace in the native event log; no trace ever holds a
// token.
//
// Accounts use the PKCE flow, so a confirmation code only works on the device that asked for it.
// A link carrying a token pair or a one-time token hash is taken only while a sign-up started on
// this device waits for it, and the wait ends once a session of that sign-up exists (confirmed at
// once, signed in with its password, or confirmed by a link); anything else would let a crafted
// link sign the page into someone else's account.

import type { Session, SupabaseClient } from '@supabase/supabase-js';
import { invokeLenient, isNativeShell, listenNative } from '$lib/services/native-bridge';
import { openStore } from '$lib/services/store-adapter';
import { scribbleService } from '$lib/services/scribble.service';
import { taskService } from '$lib/services/task.service';
import { handleError } from '$lib/services/handle-error';
import { accountSignedIn, adoptQueues, isQueueHeld, loadQueueOwner, QUEUE_HELD, QUEUE_HOLD_TEXTS, queueHold } from '$lib/services/sync/queue-owner';
import { AUTH_STORE_FILE, backendConfig, BACKEND_NOT_CONFIGURED, getSupabaseClient } from '$lib/services/sync/supabase-client';
import { clearScribbleMutations } from '$lib/services/sync/scribble-sync-queue';
import { clearTaskQueue, listTaskMutations } from '$lib/services/sync/task-sync-queue';
import { ValueStore } from './value-store.svelte';

export { BACKEND_NOT_CONFIGURED };

export type AuthStatus = 'loading' | 'authenticated' | 'signed-out' | 'error' | 'disabled';

export interface AuthSession {
  user?: { id: string; email?: string };
  access_token?: string;
}

export interface AuthState {
  status: AuthStatus;
  session: AuthSession | null;
  error: string | null;
}

declare global {
  interface Window {
    __QUORVEL_AUTH_TEST__?: { setStatus(status: AuthStatus): void };
  }
}

export const ACCEPTED_CONFIRMATION_TYPES = ['signup', 'invite', 'magiclink', 'recovery', 'email_change', 'email'] as const;
/** How long a sign-up or sign-in started here waits for its confirmation link. */
export const PENDING_CONFIRMATION_MS = 24 * 60 * 60 * 1000;
const PENDING_KEY = 'quorvel-auth-pending';

const env = import.meta.env;
const setting = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

export function authTrace(text: string): Promise<void> {
  return invokeLenient('log_debug_command', { message: `[auth] ${text}` }).then(
    () => undefined,
    () => undefined
  );
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : typeof error === 'string' ? error : '');

/** A URL that finishes an account confirmation: `<scheme>://auth/callback` or `/auth/callback`. */
export function isAuthCallbackUrl(url: URL): boolean {
  const path = url.pathname;
  if (url.host === 'auth' && (path === '/callback' || path === '/callback/')) return true;
  return path === '/auth/callback' || path === '/auth/callback/';
}

/** The URLs a deep-link event or query answer carries, in order; texts that are no URL are left out. */
export function urlsInPayload(payload: unknown): URL[] {
  const texts: string[] = [];
  const take = (value: unknown) => {
    if (typeof value === 'string') texts.push(value);
    else if (value && typeof value === 'object') {
      const record = value as { href?: unknown; url?: unknown };
      if (typeof record.href === 'string') texts.push(record.href);
      else if (typeof record.url === 'string') texts.push(record.url);
      else {
        const text = String(value);
        if (text.includes('://')) texts.push(text);
      }
    }
  };
  let value = payload;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      // A plain URL text.
    }
  }
  if (Array.isArray(value)) value.forEach(take);
  else if (value && typeof value === 'object' && Array.isArray((value as { urls?: unknown }).urls)) (value as { urls: unknown[] }).urls.forEach(take);
  else take(value);
  const urls: URL[] = [];
  for (const text of texts) {
    try {
      urls.push(new URL(text));
    } catch {
      // Not a URL.
    }
  }
  return urls;
}

/** A parameter of a callback link: the fragment first, then the query. */
export function callbackParam(url: URL, name: string): string | null {
  const fragment = new URLSearchParams(url.hash.replace(/^#/, ''));
  return fragment.get(name) ?? url.searchParams.get(name);
}

/** The redirect address sent with a sign-up, or null. */
export function signUpRedirect(native: boolean, origin: string | null): string | null {
  const explicit = setting(env.PUBLIC_SUPABASE_EMAIL_REDIRECT);
  if (explicit) return explicit;
  if (native) return `${setting(env.PUBLIC_QUORVEL_DEEP_LINK_SCHEME) ?? 'quorvel'}://auth/callback`;
  if (origin && origin.startsWith('http')) return `${origin.replace(/\/$/, '')}/auth/callback`;
  const base = backendConfig()?.url;
  return base ? `${base.replace(/\/$/, '')}/auth/v1/callback` : null;
}

export interface AuthStoreDeps {
  client: () => Promise<SupabaseClient> | SupabaseClient;
  flushTasks: () => Promise<void>;
  flushScribbles: () => Promise<void>;
  trace: (text: string) => Promise<void>;
  now: () => number;
  native: () => boolean;
}

export class AuthStore {
  readonly #deps: AuthStoreDeps;
  readonly #state = new ValueStore<AuthState>({ status: 'loading', session: null, error: null });
  #initialised: Promise<void> | null = null;
  #stopAuthChanges: (() => void) | null = null;
  #stopDeepLinks: (() => void) | null = null;
  #heldAsked = false; // the user was told that queued changes wait for an answer

  constructor(deps: AuthStoreDeps) {
    this.#deps = deps;
  }

  get current(): AuthState {
    return this.#state.current;
  }

  subscribe(run: (state: AuthState) => void): () => void {
    return this.#state.subscribe(run);
  }

  /** Sets the state directly (the test hook). */
  setState(state: AuthState): void {
    this.#state.set(state);
  }

  #set(status: AuthStatus, session: Session | AuthSession | null, error: string | null = null): void {
    if (status === 'authenticated' && session?.user?.id) {
      accountSignedIn(session.user.id);
      void this.#signUpHasSession(session.user.email);
    }
    this.#state.set({ status, session: session as AuthSession | null, error });
  }

  // ---- pending confirmations ----

  async #markPending(email: string): Promise<void> {
    const file = await openStore(AUTH_STORE_FILE);
    await file.set(PENDING_KEY, { email, startedAt: this.#deps.now() });
    await file.save();
  }

  async #pendingConfirmation(): Promise<boolean> {
    const file = await openStore(AUTH_STORE_FILE);
    const pending = await file.get<{ startedAt?: unknown } | null>(PENDING_KEY);
    const startedAt = typeof pending?.startedAt === 'number' ? pending.startedAt : NaN;
    return this.#deps.now() - startedAt < PENDING_CONFIRMATION_MS && this.#deps.now() >= startedAt;
  }

  async #clearPending(): Promise<void> {
    const file = await openStore(AUTH_STORE_FILE);
    if (await file.delete(PENDING_KEY)) await file.save();
  }

  // A session of the account a sign-up here waits for: the sign-up is done, and no link may
  // finish it any more.
  async #signUpHasSession(email: string | undefined): Promise<void> {
    if (!email) return;
    try {
      const pending = await (await openStore(AUTH_STORE_FILE)).get<{ email?: unknown } | null>(PENDING_KEY);
      if (typeof pending?.email !== 'string' || pending.email.trim().toLowerCase() !== email.trim().toLowerCase()) return;
      await this.#clearPending();
    } catch (error) {
      console.warn('[auth] Failed to end the sign-up wait:', error);
    }
  }

  // ---- initialisation ----

  initialise(): Promise<void> {
    this.#initialised ??= this.#initialise();
    return this.#initialised;
  }

  async #initialise(): Promise<void> {
    try {
      void this.#deps.trace('initialise start');
      const client = await this.#deps.client();
      await loadQueueOwner();
      const { data, error } = await client.auth.getSession();
      if (error) {
        void this.#deps.trace(`initialise error ${error.message}`);
        this.#set('error', null, error.message);
        return;
      }
      const session = data.session;
      const status: AuthStatus = session ? 'authenticated' : 'signed-out';
      void this.#deps.trace(`initial session status ${status}`);
      this.#set(status, session);
      if (session) void this.flushQueuesAfterAuth('initial-session');
      const { data: listener } = client.auth.onAuthStateChange((event, changed) => this.#authChange(event, changed));
      this.#stopAuthChanges = () => listener.subscription.unsubscribe();
      await this.#applyPageAddress();
      if (this.#deps.native()) await this.#takeDeepLinks();
    } catch (error) {
      const message = messageOf(error);
      if (message.includes('not configured')) {
        void this.#deps.trace('supabase disabled');
        this.#set('disabled', null, message);
      } else {
        void this.#deps.trace(`initialise unknown error ${message}`);
        this.#set('error', null, message || 'Unknown auth error');
      }
    }
  }

  #authChange(event: string, session: Session | null): void {
    const signedIn: Record<string, [string, string]> = {
      SIGNED_IN: ['auth change authenticated', 'auth-event:signed-in'],
      TOKEN_REFRESHED: ['auth change token refreshed', 'auth-event:token-refreshed'],
      USER_UPDATED: ['auth change user updated', 'auth-event:user-updated']
    };
    if (event === 'SIGNED_OUT') {
      void this.#deps.trace('auth change signed-out');
      this.#set('signed-out', null);
      return;
    }
    const known = signedIn[event];
    if (!known || !session) return;
    void this.#deps.trace(known[0]);
    this.#set('authenticated', session);
    void this.flushQueuesAfterAuth(known[1]);
  }

  /** Sends both queues after an account event, unless they wait for the user's answer. */
  async flushQueuesAfterAuth(reason: string): Promise<void> {
    const userId = this.#state.current.session?.user?.id;
    if (isQueueHeld() && userId) {
      const [tasks, scribbles] = await Promise.all([listTaskMutations(), scribbleService.getPendingScribbleMutations()]);
      if (tasks.length + scribbles.length > 0) {
        void this.#deps.trace(`queued sync held (${reason})`);
        this.#askAboutHeldQueues();
        return;
      }
      await adoptQueues(userId);
    }
    const outcomes = await Promise.allSettled([this.#deps.flushTasks(), this.#deps.flushScribbles()]);
    const failures = outcomes.filter((outcome): outcome is PromiseRejectedResult => outcome.status === 'rejected');
    if (failures.length === 0) void this.#deps.trace(`queued sync complete (${reason})`);
    else {
      const text = failures.map(({ reason: error }) => (error instanceof Error ? error.message : JSON.stringify(error))).join(' | ');
      void this.#deps.trace(`queued sync failed (${reason}): ${text}`);
    }
  }

  // Tells the user once per hold that queued changes wait for an answer, and where to give it.
  #askAboutHeldQueues(): void {
    if (this.#heldAsked) return;
    this.#heldAsked = true;
    const whose = QUEUE_HOLD_TEXTS[queueHold.current ?? 'another-account'];
    handleError(new Error(QUEUE_HELD), { toast: `${whose} Choose in Settings, Account & Sync, whether they go to this account.` });
  }

  /** The user's answer for changes queued under another account: send them here, or drop them. */
  async releaseHeldQueues(send: boolean): Promise<void> {
    const userId = this.#state.current.session?.user?.id;
    if (!userId) return;
    this.#heldAsked = false;
    if (!send) await Promise.all([clearTaskQueue(), clearScribbleMutations()]);
    await adoptQueues(userId);
    await this.flushQueuesAfterAuth('queues-released');
  }

  // ---- actions ----

  async signInWithPassword(email: string, password: string): Promise<void> {
    const client = await this.#deps.client();
    this.#state.set({ ...this.#state.current, status: 'loading', error: null });
    void this.#deps.trace(`signIn loading for ${email}`);
    const { data, error } = await client.auth.signInWithPassword({ email, password });
    if (error) {
      void this.#deps.trace(`signIn error ${error.message}`);
      this.#set('signed-out', null, error.message);
      throw error;
    }
    if (data.session) {
      void this.#deps.trace('signIn success authenticated');
      this.#set('authenticated', data.session);
    } else {
      void this.#deps.trace('signIn result signed-out');
      this.#set('signed-out', null);
    }
  }

  async signUpWithPassword(email: string, password: string): Promise<unknown> {
    const client = await this.#deps.client();
    this.#state.set({ ...this.#state.current, status: 'loading', error: null });
    void this.#deps.trace(`signUp loading for ${email}`);
    const origin = typeof window === 'undefined' ? null : window.location.origin;
    const redirect = signUpRedirect(this.#deps.native(), origin);
    if (redirect) void this.#deps.trace(`signUp redirect ${redirect}`);
    await this.#markPending(email);
    const { data, error } = await client.auth.signUp({ email, password, options: redirect ? { emailRedirectTo: redirect } : {} });
    if (error) {
      void this.#deps.trace(`signUp error ${error.message}`);
      this.#set('signed-out', null, error.message);
      throw error;
    }
    if (data.session) {
      void this.#deps.trace('signUp success authenticated');
      this.#set('authenticated', data.session);
    } else {
      void this.#deps.trace('signUp pending verification');
      this.#set('signed-out', null);
    }
    return data;
  }

  async signOut(): Promise<void> {
    const client = await this.#deps.client();
    const { error } = await client.auth.signOut();
    if (error) throw error;
    this.#set('signed-out', null);
  }

  async deleteAccount(): Promise<void> {
    const client = await this.#deps.client();
    void this.#deps.trace('deleteAccount start');
    try {
      const { data } = await client.auth.getUser();
      if (!data.user) {
        this.#set('signed-out', null);
        return;
      }
      await this.#invokeDeleteAccount(client);
      await client.auth.signOut({ scope: 'local' }).catch(() => undefined);
      this.#set('signed-out', null);
      void this.#deps.trace('deleteAccount success');
    } catch (error) {
      const message = messageOf(error) || 'Failed to delete account. Please try again.';
      this.#set('error', null, message);
      void this.#deps.trace(`deleteAccount error ${message}`);
      throw error instanceof Error ? error : new Error(message);
    }
  }

  async #invokeDeleteAccount(client: SupabaseClient): Promise<void> {
    const token = await this.getAccessToken();
    const { data, error } = await client.functions.invoke('delete-account', {
      headers: token ? { Authorization: `Bearer ${token}` } : {}
    });
    if (error) throw new Error(error.message || 'Failed to delete account.');
    const reply = data as { success?: unknown; error?: unknown } | null;
    if (reply?.success !== true) throw new Error(typeof reply?.error === 'string' && reply.error ? reply.error : 'Failed to delete account.');
  }

  async getAccessToken(): Promise<string | null> {
    return this.#state.current.session?.access_token ?? null;
  }

  cleanup(): void {
    this.#stopAuthChanges?.();
    this.#stopDeepLinks?.();
    this.#stopAuthChanges = null;
    this.#stopDeepLinks = null;
    this.#initialised = null;
  }

  // ---- callbacks ----

  /** Applies a confirmation link; anything that cannot be applied is only traced. */
  async handleAuthCallbackUrl(url: URL): Promise<void> {
    if (!isAuthCallbackUrl(url)) return;
    const has = (name: string) => callbackParam(url, name) !== null;
    void this.#deps.trace(
      `auth callback received (scheme=${url.protocol.replace(/:$/, '')} host=${url.host} code=${has('code')} access=${has('access_token')} refresh=${has('refresh_token')} token_hash=${has('token_hash') || has('token')} type=${has('type')})`
    );
    const client = await this.#deps.client();
    const code = callbackParam(url, 'code');
    if (code) {
      // The exchange needs the verifier this device kept when it started the flow.
      const { data, error } = await client.auth.exchangeCodeForSession(code);
      if (error) return void this.#deps.trace(`auth callback exchange failed ${error.message}`);
      if (data.session) await this.#adoptCallbackSession(data.session);
      return;
    }
    const tokenHash = callbackParam(url, 'token_hash') ?? callbackParam(url, 'token');
    const type = callbackParam(url, 'type');
    const accepted = (ACCEPTED_CONFIRMATION_TYPES as readonly string[]).includes(type ?? '');
    const access = callbackParam(url, 'access_token');
    const refresh = callbackParam(url, 'refresh_token');
    if (!(tokenHash && accepted) && !(access && refresh)) return void this.#deps.trace('auth callback ignored (missing tokens)');
    if (!(await this.#pendingConfirmation())) return void this.#deps.trace('auth callback ignored (nothing pending on this device)');
    if (tokenHash && accepted) {
      const { data, error } = await client.auth.verifyOtp({ token_hash: tokenHash, type: type as 'signup' });
      if (error) return void this.#deps.trace(`auth callback verify failed ${error.message}`);
      if (data.session) await this.#adoptCallbackSession(data.session);
      return;
    }
    const { error } = await client.auth.setSession({ access_token: access as string, refresh_token: refresh as string });
    if (error) return void this.#deps.trace(`auth callback failed ${error.message}`);
    const { data, error: readError } = await client.auth.getSession();
    if (readError) return void this.#deps.trace(`auth callback session check failed ${readError.message}`);
    if (data.session) await this.#adoptCallbackSession(data.session);
  }

  async #adoptCallbackSession(session: Session): Promise<void> {
    await this.#clearPending();
    this.#authChange('SIGNED_IN', session);
  }

  async #applyPageAddress(): Promise<void> {
    if (typeof window === 'undefined') return;
    let url: URL;
    try {
      url = new URL(window.location.href);
    } catch {
      return;
    }
    if (!isAuthCallbackUrl(url)) return;
    const before = this.#state.current.status;
    await this.handleAuthCallbackUrl(url);
    if (url.hash.length > 1) {
      try {
        window.history.replaceState(window.history.state, '', `${url.pathname}${url.search}`);
      } catch {
        // The address keeps its fragment.
      }
    }
    if (before !== 'authenticated' && this.#state.current.status === 'authenticated') void this.#deps.trace('auth callback applied from browser url');
  }

  // The desktop shell hands links over as `deep-link://new-url` events (it offers the page no
  // query for the link it was started with, so there is nothing to poll).
  async #takeDeepLinks(): Promise<void> {
    const stop = await listenNative('deep-link://new-url', ({ payload }) => {
      void (async () => {
        for (const url of urlsInPayload(payload)) await this.handleAuthCallbackUrl(url).catch((error) => void this.#deps.trace(`auth callback failed ${messageOf(error)}`));
      })();
    });
    this.#stopDeepLinks = stop;
  }
}

export const authStore = new AuthStore({
  client: getSupabaseClient,
  flushTasks: () => taskService.flushPendingMutations(),
  flushScribbles: () => scribbleService.flushScribbleQueue(),
  trace: authTrace,
  now: () => Date.now(),
  native: isNativeShell
});

if (typeof window !== 'undefined') {
  Object.defineProperty(window, '__QUORVEL_AUTH_TEST__', {
    value: {
      setStatus: (status: AuthStatus) => authStore.setState({ status, session: status === 'authenticated' ? {} : null, error: null })
    },
    configurable: true
  });
}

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
//
// The account the page's data belongs to is worked out here, once, from the states above: the
// task, notes and settings stores follow `account`, which changes only when the signed-in account
// does (a refreshed token, an updated user or a sign-in under way leave it as it is).

import { listenForDeepLinks } from '$lib/services/deep-links';
import { isNativeShell } from '$lib/services/native-bridge';
import { openStore } from '$lib/services/store-adapter';
import { scribbleService } from '$lib/services/scribble.service';
import { taskService } from '$lib/services/task.service';
import { handleError } from '$lib/services/handle-error';
import { accountSignedIn, adoptQueues, isQueueHeld, loadQueueOwner, QUEUE_HELD, QUEUE_HOLD_TEXTS, queueHold } from '$lib/services/sync/queue-owner';
import { getHostedAuth, type HostedAuth, type HostedSession as Session } from '$lib/services/sync/supabase-auth-adapter';
import { AUTH_STORE_FILE, backendConfig, BACKEND_NOT_CONFIGURED } from '$lib/services/sync/supabase-client';
import { clearScribbleMutations } from '$lib/services/sync/scribble-sync-queue';
import { clearTaskQueue, listTaskMutations } from '$lib/services/sync/task-sync-queue';
import { traceNative } from '$lib/services/trace';
import { errorMessage, errorText } from '$lib/utils/error-text';
import { ValueStore, type ReadableValue } from './value-store.svelte';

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

/** Which account the page's data belongs to, and how it came to be that one. */
export type AccountChange =
  /** The session has not been read yet. */
  | { kind: 'unknown'; accountId: null }
  | { kind: 'signed-out'; accountId: null }
  /** The session this device kept from before the page started. */
  | { kind: 'restored'; accountId: string }
  /** An account signed in while the page was open, none having been signed in just before. */
  | { kind: 'signed-in'; accountId: string }
  /** Another account took the signed-in one's place without a sign-out between. */
  | { kind: 'switched'; accountId: string; previousId: string };

export const ACCEPTED_CONFIRMATION_TYPES = ['signup', 'invite', 'magiclink', 'recovery', 'email_change', 'email'] as const;
/** How long a sign-up or sign-in started here waits for its confirmation link. */
export const PENDING_CONFIRMATION_MS = 24 * 60 * 60 * 1000;
const PENDING_KEY = 'quorvel-auth-pending';

const env = import.meta.env;
const setting = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

/** A URL that finishes an account confirmation: `<scheme>://auth/callback` or `/auth/callback`. */
export function isAuthCallbackUrl(url: URL): boolean {
  const path = url.pathname;
  if (url.host === 'auth' && (path === '/callback' || path === '/callback/')) return true;
  return path === '/auth/callback' || path === '/auth/callback/';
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
  /** The backend's account calls; throws (or rejects) when the build names no backend. */
  hosted: () => Promise<HostedAuth> | HostedAuth;
  flushTasks: () => Promise<void>;
  flushScribbles: () => Promise<void>;
  /** Writes a line to the native event log; never fails. */
  trace: (text: string) => void;
  now: () => number;
  native: () => boolean;
  /** Hears the links the desktop shell hands over; null where there is no shell. */
  deepLinks: (run: (urls: URL[]) => void) => Promise<(() => void) | null>;
}

export class AuthStore {
  readonly #deps: AuthStoreDeps;
  readonly #state = new ValueStore<AuthState>({ status: 'loading', session: null, error: null });
  readonly #account = new ValueStore<AccountChange>({ kind: 'unknown', accountId: null });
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

  /** The account the page's data belongs to: a subscriber hears it at once, then at every change. */
  get account(): ReadableValue<AccountChange> {
    return this.#account;
  }

  /** Sets the state directly (the test hook). */
  setState(state: AuthState): void {
    const account = this.#accountAfter(state);
    this.#state.set(state);
    if (account) this.#account.set(account);
  }

  #set(status: AuthStatus, session: Session | AuthSession | null, error: string | null = null): void {
    if (status === 'authenticated' && session?.user?.id) void this.#signUpHasSession(session.user.email);
    this.setState({ status, session: session as AuthSession | null, error });
  }

  // The account after a state, or null when it stays the same one. A state without a session (an
  // error, a build without a backend) has no account; a sign-in under way keeps the last one. The
  // queues learn of a signed-in account before anything else does, so a flush started by the
  // change already finds them held when they belong to another account.
  #accountAfter({ status, session }: AuthState): AccountChange | null {
    if (status === 'loading') return null;
    const id = status === 'authenticated' ? session?.user?.id || null : null;
    const before = this.#account.current;
    if (id === before.accountId && before.kind !== 'unknown') return null;
    if (id === null) return { kind: 'signed-out', accountId: null };
    accountSignedIn(id);
    if (before.kind === 'unknown') return { kind: 'restored', accountId: id };
    if (before.accountId === null) return { kind: 'signed-in', accountId: id };
    return { kind: 'switched', accountId: id, previousId: before.accountId };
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
      this.#deps.trace('initialise start');
      const hosted = await this.#deps.hosted();
      await loadQueueOwner();
      const { session, error } = await hosted.currentSession();
      if (error) {
        this.#deps.trace(`initialise error ${error.message}`);
        this.#set('error', null, error.message);
        return;
      }
      const status: AuthStatus = session ? 'authenticated' : 'signed-out';
      this.#deps.trace(`initial session status ${status}`);
      this.#set(status, session);
      if (session) void this.flushQueuesAfterAuth('initial-session');
      this.#stopAuthChanges = hosted.onSessionEvent((event, changed) => this.#authChange(event, changed));
      await this.#applyPageAddress();
      if (this.#deps.native()) await this.#takeDeepLinks();
    } catch (error) {
      const message = errorMessage(error);
      if (message.includes('not configured')) {
        this.#deps.trace('supabase disabled');
        this.#set('disabled', null, message);
      } else {
        this.#deps.trace(`initialise unknown error ${message}`);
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
      this.#deps.trace('auth change signed-out');
      this.#set('signed-out', null);
      return;
    }
    const known = signedIn[event];
    if (!known || !session) return;
    this.#deps.trace(known[0]);
    this.#set('authenticated', session);
    void this.flushQueuesAfterAuth(known[1]);
  }

  /** Sends both queues after an account event, unless they wait for the user's answer. */
  async flushQueuesAfterAuth(reason: string): Promise<void> {
    const userId = this.#state.current.session?.user?.id;
    if (isQueueHeld() && userId) {
      const [tasks, scribbles] = await Promise.all([listTaskMutations(), scribbleService.getPendingScribbleMutations()]);
      if (tasks.length + scribbles.length > 0) {
        this.#deps.trace(`queued sync held (${reason})`);
        this.#askAboutHeldQueues();
        return;
      }
      await adoptQueues(userId);
    }
    const outcomes = await Promise.allSettled([this.#deps.flushTasks(), this.#deps.flushScribbles()]);
    const failures = outcomes.filter((outcome): outcome is PromiseRejectedResult => outcome.status === 'rejected');
    if (failures.length === 0) this.#deps.trace(`queued sync complete (${reason})`);
    else {
      const text = failures.map(({ reason: error }) => errorText(error)).join(' | ');
      this.#deps.trace(`queued sync failed (${reason}): ${text}`);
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
    const hosted = await this.#deps.hosted();
    this.#state.set({ ...this.#state.current, status: 'loading', error: null });
    this.#deps.trace(`signIn loading for ${email}`);
    const { session, error } = await hosted.signIn(email, password);
    if (error) {
      this.#deps.trace(`signIn error ${error.message}`);
      this.#set('signed-out', null, error.message);
      throw error;
    }
    if (session) {
      this.#deps.trace('signIn success authenticated');
      this.#set('authenticated', session);
    } else {
      this.#deps.trace('signIn result signed-out');
      this.#set('signed-out', null);
    }
  }

  async signUpWithPassword(email: string, password: string): Promise<unknown> {
    const hosted = await this.#deps.hosted();
    this.#state.set({ ...this.#state.current, status: 'loading', error: null });
    this.#deps.trace(`signUp loading for ${email}`);
    const origin = typeof window === 'undefined' ? null : window.location.origin;
    const redirect = signUpRedirect(this.#deps.native(), origin);
    if (redirect) this.#deps.trace(`signUp redirect ${redirect}`);
    await this.#markPending(email);
    const { session, error, data } = await hosted.signUp(email, password, redirect);
    if (error) {
      this.#deps.trace(`signUp error ${error.message}`);
      this.#set('signed-out', null, error.message);
      throw error;
    }
    if (session) {
      this.#deps.trace('signUp success authenticated');
      this.#set('authenticated', session);
    } else {
      this.#deps.trace('signUp pending verification');
      this.#set('signed-out', null);
    }
    return data;
  }

  async signOut(): Promise<void> {
    await (await this.#deps.hosted()).signOut();
    this.#set('signed-out', null);
  }

  async deleteAccount(): Promise<void> {
    const hosted = await this.#deps.hosted();
    this.#deps.trace('deleteAccount start');
    try {
      const deleted = await hosted.deleteAccount(await this.getAccessToken());
      this.#set('signed-out', null);
      if (deleted) this.#deps.trace('deleteAccount success');
    } catch (error) {
      const message = errorMessage(error) || 'Failed to delete account. Please try again.';
      this.#set('error', null, message);
      this.#deps.trace(`deleteAccount error ${message}`);
      throw error instanceof Error ? error : new Error(message);
    }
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
    this.#deps.trace(
      `auth callback received (scheme=${url.protocol.replace(/:$/, '')} host=${url.host} code=${has('code')} access=${has('access_token')} refresh=${has('refresh_token')} token_hash=${has('token_hash') || has('token')} type=${has('type')})`
    );
    const hosted = await this.#deps.hosted();
    const code = callbackParam(url, 'code');
    if (code) {
      // The exchange needs the verifier this device kept when it started the flow.
      const { session, error } = await hosted.exchangeCode(code);
      if (error) return void this.#deps.trace(`auth callback exchange failed ${error.message}`);
      if (session) await this.#adoptCallbackSession(session);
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
      const { session, error } = await hosted.verifyTokenHash(tokenHash, type as string);
      if (error) return void this.#deps.trace(`auth callback verify failed ${error.message}`);
      if (session) await this.#adoptCallbackSession(session);
      return;
    }
    const { error } = await hosted.adoptTokens(access as string, refresh as string);
    if (error) return void this.#deps.trace(`auth callback failed ${error.message}`);
    const { session, error: readError } = await hosted.currentSession();
    if (readError) return void this.#deps.trace(`auth callback session check failed ${readError.message}`);
    if (session) await this.#adoptCallbackSession(session);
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
    if (before !== 'authenticated' && this.#state.current.status === 'authenticated') this.#deps.trace('auth callback applied from browser url');
  }

  // Links handed over together are applied one after the other.
  async #takeDeepLinks(): Promise<void> {
    this.#stopDeepLinks = await this.#deps.deepLinks((urls) => {
      void (async () => {
        for (const url of urls) await this.handleAuthCallbackUrl(url).catch((error) => void this.#deps.trace(`auth callback failed ${errorMessage(error)}`));
      })();
    });
  }
}

export const authStore = new AuthStore({
  hosted: getHostedAuth,
  flushTasks: () => taskService.flushPendingMutations(),
  flushScribbles: () => scribbleService.flushScribbleQueue(),
  trace: (text) => traceNative(`[auth] ${text}`),
  now: () => Date.now(),
  native: isNativeShell,
  deepLinks: listenForDeepLinks
});

if (typeof window !== 'undefined') {
  Object.defineProperty(window, '__QUORVEL_AUTH_TEST__', {
    value: {
      setStatus: (status: AuthStatus) => authStore.setState({ status, session: status === 'authenticated' ? {} : null, error: null })
    },
    configurable: true
  });
}

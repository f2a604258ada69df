import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SupabaseClient } from '@supabase/supabase-js';

type AuthModule = typeof import('./auth.svelte');

const session = (id: string) => ({ access_token: `token-${id}`, refresh_token: 'r', user: { id, email: `${id}@example.com` } });

/** A client whose auth calls are recorded; each answers as planned. */
function fakeClient() {
  const calls: string[] = [];
  let listener: ((event: string, s: unknown) => void) | null = null;
  let current: unknown = null;
  const auth = {
    getSession: vi.fn(async () => ({ data: { session: current }, error: null })),
    onAuthStateChange: vi.fn((run: (event: string, s: unknown) => void) => {
      listener = run;
      return { data: { subscription: { unsubscribe: () => (listener = null) } } };
    }),
    exchangeCodeForSession: vi.fn(async (code: string) => {
      calls.push(`exchange ${code}`);
      return { data: { session: session('code-user') }, error: null };
    }),
    verifyOtp: vi.fn(async ({ type }: { type: string }) => {
      calls.push(`verify ${type}`);
      return { data: { session: session('otp-user') }, error: null };
    }),
    setSession: vi.fn(async ({ access_token }: { access_token: string }) => {
      calls.push(`setSession ${access_token}`);
      current = session('token-user');
      return { data: { session: current }, error: null };
    }),
    signUp: vi.fn(async () => ({ data: { session: null, user: { id: 'new' } }, error: null })),
    signInWithPassword: vi.fn(async () => ({ data: { session: session('me') }, error: null })),
    signOut: vi.fn(async () => ({ error: null })),
    getUser: vi.fn(async () => ({ data: { user: null }, error: null }))
  };
  const functions = { invoke: vi.fn(async () => ({ data: { success: true }, error: null })) };
  return { client: { auth, functions } as unknown as SupabaseClient, auth, functions, calls, emit: (event: string, s: unknown) => listener?.(event, s) };
}

let mod: AuthModule;
let fake: ReturnType<typeof fakeClient>;
let traces: string[];
let store: InstanceType<AuthModule['AuthStore']>;

beforeEach(async () => {
  vi.resetModules();
  mod = await import('./auth.svelte');
  fake = fakeClient();
  traces = [];
  store = new mod.AuthStore({
    client: () => fake.client,
    flushTasks: async () => {},
    flushScribbles: async () => {},
    trace: async (text) => void traces.push(text),
    now: () => Date.UTC(2026, 0, 1),
    native: () => true
  });
  await store.initialise();
});

describe('callback links', () => {
  it.each([
    ['quorvel://auth/callback?code=abc', true],
    ['quorvel://auth/callback/#access_token=a', true],
    ['https://example.com/auth/callback?code=1', true],
    ['https://example.com/auth/callback/', true],
    ['quorvel://auth/other', false],
    ['quorvel://settings/callback', false],
    ['https://example.com/auth/callbacks', false]
  ])('%s is a callback: %s', (text, callback) => {
    expect(mod.isAuthCallbackUrl(new URL(text))).toBe(callback);
  });

  it.each([
    ['a text', 'quorvel://auth/callback?code=1', ['quorvel://auth/callback?code=1']],
    ['a JSON list', '["quorvel://a/1","not a url","quorvel://a/2"]', ['quorvel://a/1', 'quorvel://a/2']],
    ['a list of objects', [{ href: 'quorvel://a/1' }, { url: 'quorvel://a/2' }, { other: 1 }], ['quorvel://a/1', 'quorvel://a/2']],
    ['an object with urls', { urls: ['quorvel://a/1'] }, ['quorvel://a/1']],
    ['nothing', null, []]
  ])('reads the URLs of %s', (_name, payload, urls) => {
    expect(mod.urlsInPayload(payload).map(String)).toEqual(urls);
  });

  it('reads a parameter from the fragment before the query', () => {
    expect(mod.callbackParam(new URL('quorvel://auth/callback?type=a#type=b'), 'type')).toBe('b');
    expect(mod.callbackParam(new URL('quorvel://auth/callback?type=a'), 'type')).toBe('a');
  });

  it('exchanges a code and ignores tokens beside it', async () => {
    await store.handleAuthCallbackUrl(new URL('quorvel://auth/callback?code=abc#access_token=x&refresh_token=y'));
    expect(fake.calls).toEqual(['exchange abc']);
    expect(store.current.status).toBe('authenticated');
    expect(store.current.session?.user?.id).toBe('code-user');
  });

  it.each([
    ['a token pair', 'quorvel://auth/callback#access_token=theirs&refresh_token=r'],
    ['a token hash', 'quorvel://auth/callback?token_hash=h&type=signup'],
    ['a bare token', 'quorvel://auth/callback?token=h&type=magiclink']
  ])('does not adopt %s while nothing was started on this device', async (_name, link) => {
    await store.handleAuthCallbackUrl(new URL(link));
    expect(fake.calls).toEqual([]);
    expect(store.current.status).toBe('signed-out');
    expect(traces).toContain('auth callback ignored (nothing pending on this device)');
  });

  it.each([
    ['a token pair', 'quorvel://auth/callback#access_token=mine&refresh_token=r', 'setSession mine'],
    ['a sign-up token hash', 'quorvel://auth/callback?token_hash=h&type=signup', 'verify signup']
  ])('adopts %s after a sign-up started here', async (_name, link, call) => {
    await store.signUpWithPassword('me@example.com', 'secret1');
    await store.handleAuthCallbackUrl(new URL(link));
    expect(fake.calls).toEqual([call]);
    expect(store.current.status).toBe('authenticated');
    // The confirmation is used up: the same kind of link is not taken again.
    fake.calls.length = 0;
    await store.handleAuthCallbackUrl(new URL(link));
    expect(fake.calls).toEqual([]);
  });

  it.each<[string, () => Promise<unknown>]>([
    [
      'the sign-up is confirmed at once',
      async () => {
        fake.auth.signUp.mockResolvedValueOnce({ data: { session: session('me'), user: { id: 'me' } }, error: null } as never);
        await store.signUpWithPassword('Me@example.com', 'secret1');
      }
    ],
    [
      'the account signs in with its password',
      async () => {
        await store.signUpWithPassword('me@example.com', 'secret1');
        await store.signInWithPassword('me@example.com', 'secret1');
      }
    ]
  ])('does not adopt a token pair once %s', async (_name, signUp) => {
    await signUp();
    await new Promise((resolve) => setTimeout(resolve, 0)); // the store file's writes are done
    await store.handleAuthCallbackUrl(new URL('quorvel://auth/callback#access_token=theirs&refresh_token=r'));
    expect(fake.calls).toEqual([]);
    expect(store.current.session?.user?.id).toBe('me');
  });

  it('still adopts the sign-up’s link while another account is signed in', async () => {
    await store.signUpWithPassword('new@example.com', 'secret1');
    await store.signInWithPassword('me@example.com', 'secret1');
    await store.handleAuthCallbackUrl(new URL('quorvel://auth/callback?token_hash=h&type=signup'));
    expect(fake.calls).toEqual(['verify signup']);
  });

  it('does not adopt tokens once the sign-up is a day old', async () => {
    await store.signUpWithPassword('me@example.com', 'secret1');
    const later = new mod.AuthStore({
      client: () => fake.client,
      flushTasks: async () => {},
      flushScribbles: async () => {},
      trace: async () => {},
      now: () => Date.UTC(2026, 0, 2, 0, 0, 1),
      native: () => false
    });
    await later.handleAuthCallbackUrl(new URL('quorvel://auth/callback#access_token=a&refresh_token=r'));
    expect(fake.calls).toEqual([]);
  });

  it('falls through an unknown type to the token pair and traces missing tokens', async () => {
    await store.handleAuthCallbackUrl(new URL('quorvel://auth/callback?token_hash=h&type=bogus'));
    expect(fake.calls).toEqual([]);
    expect(traces).toContain('auth callback ignored (missing tokens)');
  });

  it('ignores a link to another path without a trace', async () => {
    const before = traces.length;
    await store.handleAuthCallbackUrl(new URL('quorvel://tasks/open?code=1'));
    expect(traces.length).toBe(before);
  });

  it('never writes a token into a trace', async () => {
    await store.signUpWithPassword('me@example.com', 'secret1');
    await store.handleAuthCallbackUrl(new URL('quorvel://auth/callback#access_token=SECRET1&refresh_token=SECRET2'));
    expect(traces.join('\n')).not.toMatch(/SECRET|secret1/);
  });
});

describe('account actions', () => {
  it('signs up pending verification: signed out, no error', async () => {
    const reply = await store.signUpWithPassword('me@example.com', 'secret1');
    expect(reply).toMatchObject({ session: null });
    expect(store.current).toEqual({ status: 'signed-out', session: null, error: null });
    expect(fake.auth.signUp).toHaveBeenCalledWith({
      email: 'me@example.com',
      password: 'secret1',
      options: { emailRedirectTo: 'quorvel://auth/callback' }
    });
  });

  it('keeps the backend message when signing in fails', async () => {
    fake.auth.signInWithPassword.mockResolvedValueOnce({ data: { session: null }, error: new Error('Invalid login credentials') } as never);
    await expect(store.signInWithPassword('me@example.com', 'wrong1')).rejects.toThrow('Invalid login credentials');
    expect(store.current).toEqual({ status: 'signed-out', session: null, error: 'Invalid login credentials' });
  });

  it('deleting without a current user only signs out and calls no function', async () => {
    await store.deleteAccount();
    expect(store.current.status).toBe('signed-out');
    expect(fake.functions.invoke).not.toHaveBeenCalled();
  });

  it('deletes through the edge function with the bearer token', async () => {
    fake.emit('SIGNED_IN', session('me'));
    fake.auth.getUser.mockResolvedValueOnce({ data: { user: { id: 'me' } }, error: null } as never);
    await store.deleteAccount();
    expect(fake.functions.invoke).toHaveBeenCalledWith('delete-account', { headers: { Authorization: 'Bearer token-me' } });
    expect(store.current).toEqual({ status: 'signed-out', session: null, error: null });
  });

  it('a refused deletion ends in error with the reply text', async () => {
    fake.emit('SIGNED_IN', session('me'));
    fake.auth.getUser.mockResolvedValueOnce({ data: { user: { id: 'me' } }, error: null } as never);
    fake.functions.invoke.mockResolvedValueOnce({ data: { success: false, error: 'Not allowed' }, error: null } as never);
    await expect(store.deleteAccount()).rejects.toThrow('Not allowed');
    expect(store.current).toEqual({ status: 'error', session: null, error: 'Not allowed' });
  });

  it.each([
    ['SIGNED_IN', 'authenticated'],
    ['TOKEN_REFRESHED', 'authenticated'],
    ['USER_UPDATED', 'authenticated'],
    ['PASSWORD_RECOVERY', 'signed-out']
  ])('the event %s with a session leaves %s', (event, status) => {
    fake.emit(event, session('me'));
    expect(store.current.status).toBe(status);
  });
});

describe('an unconfigured build', () => {
  it('is disabled with the unconfigured message', async () => {
    const disabled = new mod.AuthStore({
      client: () => {
        throw new Error(mod.BACKEND_NOT_CONFIGURED);
      },
      flushTasks: async () => {},
      flushScribbles: async () => {},
      trace: async () => {},
      now: () => 0,
      native: () => false
    });
    await disabled.initialise();
    expect(disabled.current).toEqual({ status: 'disabled', session: null, error: 'Supabase environment variables are not configured' });
    await expect(disabled.signInWithPassword('a@b.c', 'secret1')).rejects.toThrow('Supabase environment variables are not configured');
  });
});

import { describe, expect, it, vi } from 'vitest';
import type { AuthState } from '$lib/stores/auth.svelte';
import { AuthForm, CONFIRM_EMAIL_TEXT, GENERIC_FAILURE, type AuthActions } from './auth-form.svelte';
import { deepLinkFor } from './callback-link';

function actions(overrides: Partial<AuthActions> = {}) {
  const state: AuthState = { status: 'signed-out', session: null, error: null };
  return {
    current: state,
    signInWithPassword: vi.fn(async () => {}),
    signUpWithPassword: vi.fn(async () => ({ session: null })),
    ...overrides
  };
}

describe('the sign-in form', () => {
  it.each([
    ['sign-in', ' me@example.com ', ' 123456 ', '', 'signed-out', true],
    ['sign-in', '   ', '123456', '', 'signed-out', false],
    ['sign-in', 'me@example.com', ' 12345 ', '', 'signed-out', false],
    ['sign-in', 'me@example.com', '123456', '', 'loading', false],
    ['sign-up', 'me@example.com', '123456', '123456 ', 'signed-out', true],
    ['sign-up', 'me@example.com', '123456', '123457', 'signed-out', false],
    ['sign-up', 'me@example.com', '123456', '', 'signed-out', false]
  ] as const)('%s with %j / %j / %j while %s can submit: %s', (mode, email, password, confirmation, status, can) => {
    const form = new AuthForm(actions(), () => {});
    form.mode = mode;
    form.email = email;
    form.password = password;
    form.confirmation = confirmation;
    expect(form.canSubmit(status)).toBe(can);
  });

  it('marks the confirmation while it is filled and differs', () => {
    const form = new AuthForm(actions(), () => {});
    form.mode = 'sign-up';
    form.password = 'abcdef';
    expect(form.confirmationMismatch).toBe(false);
    form.confirmation = 'abc';
    expect(form.confirmationMismatch).toBe(true);
    form.confirmation = 'abcdef';
    expect(form.confirmationMismatch).toBe(false);
  });

  it('signs in with the trimmed values and closes', async () => {
    const auth = actions();
    const close = vi.fn();
    const form = new AuthForm(auth, close);
    form.email = ' me@example.com ';
    form.password = ' secret1 ';
    await form.submit();
    expect(auth.signInWithPassword).toHaveBeenCalledWith('me@example.com', 'secret1');
    expect(close).toHaveBeenCalled();
  });

  it('after a sign-up awaiting confirmation shows the inbox text and turns to sign-in', async () => {
    const close = vi.fn();
    const form = new AuthForm(actions(), close);
    form.mode = 'sign-up';
    form.email = 'me@example.com';
    form.password = form.confirmation = 'secret1';
    await form.submit();
    expect(form.success).toBe(CONFIRM_EMAIL_TEXT);
    expect(form.mode).toBe('sign-in');
    expect(form.confirmation).toBe('');
    expect(close).not.toHaveBeenCalled();
  });

  it.each([
    [new Error('Invalid login credentials'), 'Invalid login credentials'],
    [new Error(''), GENERIC_FAILURE],
    ['plain text', GENERIC_FAILURE]
  ])('shows a failure %o as %s', async (failure, text) => {
    const form = new AuthForm(actions({ signInWithPassword: vi.fn(async () => Promise.reject(failure)) }), () => {});
    await form.submit();
    expect(form.error).toBe(text);
    expect(form.busy).toBe(false);
  });

  it('switching mode clears both boxes and the confirmation', () => {
    const form = new AuthForm(actions(), () => {});
    form.error = 'x';
    form.success = 'y';
    form.confirmation = 'z';
    form.switchMode();
    expect([form.mode, form.error, form.success, form.confirmation]).toEqual(['sign-up', null, null, '']);
  });
});

describe('the callback page link', () => {
  it.each([
    [{ search: '?code=abc', hash: '#x=1' }, 'quorvel://auth/callback?code=abc#x=1'],
    [{ search: '', hash: '' }, 'quorvel://auth/callback'],
    [{ search: '?a=%20b&c', hash: '' }, 'quorvel://auth/callback?a=%20b&c']
  ])('forwards %j unchanged', (location, link) => {
    expect(deepLinkFor(location)).toBe(link);
  });
});

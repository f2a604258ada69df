// The sign-in / create-account form's state and its one submit, over the account store.

import type { AuthState } from '$lib/stores/auth.svelte';

export type AuthMode = 'sign-in' | 'sign-up';

export const AUTH_TEXTS = {
  'sign-in': {
    title: 'Sign in to Quorvel',
    subtitle: 'Stay in sync across devices by connecting to your Quorvel account.',
    submit: 'Sign in',
    switch: 'Need an account? Create one'
  },
  'sign-up': {
    title: 'Create your Quorvel account',
    subtitle: 'Create a free Quorvel account to take your tasks and scribbles with you.',
    submit: 'Create account',
    switch: 'Already have an account? Sign in'
  }
} as const;

export const CONFIRM_EMAIL_TEXT =
  'Almost there! Check your inbox and confirm your email, then sign in below with the same email and password to finish setting up sync.';
export const GENERIC_FAILURE = 'Unable to process the request. Please try again.';
export const MIN_PASSWORD = 6;

export interface AuthActions {
  readonly current: AuthState;
  signInWithPassword(email: string, password: string): Promise<void>;
  signUpWithPassword(email: string, password: string): Promise<unknown>;
}

export class AuthForm {
  mode = $state<AuthMode>('sign-in');
  email = $state('');
  password = $state('');
  confirmation = $state('');
  showPassword = $state(false);
  showConfirmation = $state(false);
  busy = $state(false);
  error = $state<string | null>(null);
  success = $state<string | null>(null);

  readonly #auth: AuthActions;
  readonly #close: () => void;

  constructor(auth: AuthActions, close: () => void) {
    this.#auth = auth;
    this.#close = close;
  }

  get texts() {
    return AUTH_TEXTS[this.mode];
  }

  get confirmationMismatch(): boolean {
    return this.mode === 'sign-up' && this.confirmation !== '' && this.confirmation !== this.password;
  }

  canSubmit(storeStatus: string): boolean {
    if (this.busy || storeStatus === 'loading') return false;
    if (this.email.trim() === '' || this.password.trim().length < MIN_PASSWORD) return false;
    return this.mode === 'sign-in' || this.confirmation.trim() === this.password.trim();
  }

  switchMode(): void {
    this.mode = this.mode === 'sign-in' ? 'sign-up' : 'sign-in';
    this.error = null;
    this.success = null;
    this.confirmation = '';
  }

  async submit(): Promise<void> {
    this.error = null;
    this.success = null;
    const email = this.email.trim();
    const password = this.password.trim();
    this.busy = true;
    try {
      if (this.mode === 'sign-in') {
        await this.#auth.signInWithPassword(email, password);
        this.#close();
        return;
      }
      const reply = (await this.#auth.signUpWithPassword(email, password)) as { session?: unknown } | null;
      if (reply?.session) {
        this.#close();
        return;
      }
      this.success = CONFIRM_EMAIL_TEXT;
      this.mode = 'sign-in';
      this.confirmation = '';
    } catch (error) {
      this.error = (error instanceof Error && error.message) || GENERIC_FAILURE;
    } finally {
      this.busy = false;
    }
  }
}

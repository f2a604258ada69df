// The page's account state. This build has no hosted backend, so the state is `disabled` for the
// life of the page and every account action fails with the unconfigured-backend message; the stores
// that follow the status (the task store's realtime listener) see the same value a signed-out page
// without a backend would give them.

import { BACKEND_NOT_CONFIGURED } from '$lib/services/sync/supabase-task-adapter';
import { ValueStore } from './value-store.svelte';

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

function unavailable(): Promise<never> {
  return Promise.reject(new Error(BACKEND_NOT_CONFIGURED));
}

const state = new ValueStore<AuthState>({ status: 'disabled', session: null, error: BACKEND_NOT_CONFIGURED });

class AuthStore {
  get current(): AuthState {
    return state.current;
  }

  subscribe(run: (state: AuthState) => void): () => void {
    return state.subscribe(run);
  }

  signInWithPassword(_email: string, _password: string): Promise<void> {
    return unavailable();
  }

  signUpWithPassword(_email: string, _password: string): Promise<unknown> {
    return unavailable();
  }

  signOut(): Promise<void> {
    return unavailable();
  }

  deleteAccount(): Promise<void> {
    return unavailable();
  }

  async getAccessToken(): Promise<string | null> {
    return state.current.session?.access_token ?? null;
  }

  cleanup(): void {}
}

export const authStore = new AuthStore();

if (typeof window !== 'undefined') {
  Object.defineProperty(window, '__QUORVEL_AUTH_TEST__', {
    value: {
      setStatus: (status: AuthStatus) =>
        state.set({ status, session: status === 'authenticated' ? {} : null, error: null })
    },
    configurable: true
  });
}

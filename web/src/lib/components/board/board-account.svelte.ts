// The main page's side of the account: the account state it shows, the account button (the menu
// while signed in, else sign-in), signing out, and what a sign-in changes on the page (the
// sign-in panel closes with a toast, the offline notice starts afresh).

import { handleError } from '$lib/services/handle-error';
import { showToast } from '$lib/services/toast';
import { authStore, type AuthState } from '$lib/stores/auth.svelte';
import type { BoardPanels } from './board-panels.svelte';
import { OfflineNotice } from './offline-notice.svelte';

export class BoardAccount {
  auth = $state<AuthState>(authStore.current);

  constructor(
    private readonly panels: BoardPanels,
    private readonly offline: OfflineNotice
  ) {}

  get signedIn(): boolean {
    return this.auth.status === 'authenticated';
  }

  /** The account button: the menu while signed in (a second press closes it), else sign-in. */
  openAuth(): void {
    if (this.signedIn) this.panels.accountMenuOpen = !this.panels.accountMenuOpen;
    else this.panels.signInOpen = true;
  }

  async signOut(): Promise<void> {
    try {
      await authStore.signOut();
      showToast('Signed out successfully.');
    } catch (error) {
      handleError(error, { log: 'Failed to sign out:', toast: 'Failed to sign out. Please try again.' });
    }
    this.panels.accountMenuOpen = false;
  }

  signInFromNotice(): void {
    this.offline.snooze(OfflineNotice.ONE_DAY_MS);
    this.panels.accountMenuOpen = false;
    this.openAuth();
  }

  /** Follows the account store; gives the function that stops following. */
  follow(): () => void {
    return authStore.subscribe((state) => this.#take(state));
  }

  #take(next: AuthState): void {
    const was = this.auth.status;
    this.auth = next;
    if (next.status !== 'authenticated') this.panels.accountMenuOpen = false;
    if (next.status === 'authenticated' && was !== 'authenticated') {
      this.offline.reset();
      if (this.panels.signInOpen) {
        this.panels.closeAccount();
        showToast('Signed in — sync is now on.');
      }
    }
  }
}

// Whether the "working offline" notice shows: it follows the account status unless the user
// snoozed it; a snooze is kept in local storage as the time (ms since the epoch) it ends.

import type { AuthStatus } from '$lib/stores/auth.svelte';

export const OFFLINE_SNOOZE_KEY = 'quorvel.offline_notice_snooze_until';
const OFFLINE_STATUSES: readonly AuthStatus[] = ['signed-out', 'error', 'disabled'];

export class OfflineNotice {
  static readonly ONE_DAY_MS = 86_400_000;
  static readonly SEVEN_DAYS_MS = 604_800_000;

  dismissed = $state(false);

  /** The stored snooze is read at once, so a snoozed notice is never drawn, not even for a frame. */
  constructor(now = Date.now()) {
    this.load(now);
  }

  shown(status: AuthStatus): boolean {
    return !this.dismissed && OFFLINE_STATUSES.includes(status);
  }

  /** A stored snooze that ends later than now keeps the notice hidden. */
  load(now = Date.now()): void {
    try {
      const until = Number(localStorage.getItem(OFFLINE_SNOOZE_KEY));
      if (Number.isFinite(until) && until > now) this.dismissed = true;
    } catch {
      // Without local storage the notice simply shows.
    }
  }

  snooze(duration: number, now = Date.now()): void {
    this.dismissed = true;
    try {
      localStorage.setItem(OFFLINE_SNOOZE_KEY, String(now + duration));
    } catch {
      // The notice stays hidden for this page's life.
    }
  }

  /** After a sign-in the notice may show again once the user signs out. */
  reset(): void {
    this.dismissed = false;
    try {
      localStorage.removeItem(OFFLINE_SNOOZE_KEY);
    } catch {
      // Nothing stored to clear.
    }
  }
}

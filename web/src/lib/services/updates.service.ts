// Checking for and installing an update through the shell's updater module, and the wording of an
// updater failure for the user. Only the desktop app can update itself; outside it both steps fail
// with `UPDATES_DESKTOP_ONLY`.

import type { DownloadEvent } from '$lib/shell/event';
import { errorText } from '$lib/utils/error-text';
import { isNativeShell } from './native-bridge';

export type { DownloadEvent } from '$lib/shell/event';

export const UPDATES_DESKTOP_ONLY = 'Updates are only available in the desktop app.';

/** An update the feed offers; `install` downloads, verifies and installs it, then releases it. */
export interface AvailableUpdate {
  version: string;
  install(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

/** The newer release the feed offers, or null when this is the newest version. */
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  if (!isNativeShell()) throw new Error(UPDATES_DESKTOP_ONLY);
  const { check } = await import('$lib/shell/updater');
  const update = await check();
  if (!update) return null;
  return {
    version: update.version,
    async install(onEvent) {
      await update.downloadAndInstall(onEvent);
      await update.close();
    }
  };
}

export interface UpdateFailureText {
  status: string;
  toast: string;
}

const FAILURES: readonly (UpdateFailureText & { fragments: readonly string[] })[] = [
  {
    fragments: ['404', 'not_found', 'not found', 'object not found'],
    status: 'No update feed found yet. Updates have not been published for this build.',
    toast: 'No updates published yet.'
  },
  {
    fragments: ['capabil', 'permission', 'not allowed', 'denied'],
    status: 'Updates are disabled for this build (missing updater permissions).',
    toast: 'Updates are disabled for this build.'
  },
  {
    fragments: ['endpoints', 'pubkey', 'not configured', 'no updater'],
    status: 'Updates are not configured for this build yet.',
    toast: 'Updates are not configured for this build.'
  },
  {
    fragments: ['timeout', 'network', 'fetch'],
    status: 'Could not reach the update server. Check your connection and try again.',
    toast: 'Could not reach the update server right now.'
  }
];

const UNKNOWN_FAILURE = 'Unable to check for updates right now.';

/** The status line and toast for an updater failure: the first row one of whose fragments it holds. */
export function describeUpdateFailure(error: unknown): UpdateFailureText {
  const text = errorText(error).trim().toLowerCase();
  const row = FAILURES.find(({ fragments }) => fragments.some((fragment) => text.includes(fragment)));
  return row ? { status: row.status, toast: row.toast } : { status: UNKNOWN_FAILURE, toast: UNKNOWN_FAILURE };
}

/** Download progress in whole percent, capped at 100; null without a positive total. */
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (total === null || !(total > 0)) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

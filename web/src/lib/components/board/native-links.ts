// The main page's links to the native side: the reminder event, the due check every 60 s, the
// quick-capture label, and following core events. Only in the shell; every failure is logged and
// the page goes on (a missing subscription only means the page shows no reminder).

import { isNativeShell, listenNative, type CoreEventName, type CoreEvents } from '$lib/services/native-bridge';
import { checkDueTasks as sendDueCheck } from '$lib/services/reminder.service';
import { bringWindowForward } from '$lib/services/window.service';
import { pulseTask } from '$lib/stores/reminder-pulse.svelte';
import { settingsStore } from '$lib/stores/settings.svelte';
import { isMacPlatform } from '$lib/utils/platform-keys';
import { appendPageLog } from './page-log';

export const DUE_CHECK_INTERVAL_MS = 60_000;
export const REMINDER_PULSE_MS = 2000;

export async function checkDueTasks(): Promise<void> {
  if (!isNativeShell()) return;
  try {
    await sendDueCheck(settingsStore.current.keepRemindingPastDue ?? true);
  } catch (error) {
    console.error('Failed to check due tasks:', error);
  }
}

export function handleReminder(payload: CoreEvents['reminder-triggered'] | undefined): void {
  const { title = '', taskId } = payload ?? {};
  appendPageLog({ type: 'info', message: 'Reminder triggered', title });
  void bringWindowForward('Failed to focus application window for reminder:');
  if (settingsStore.current.enableReminderPulse && taskId) pulseTask(taskId, REMINDER_PULSE_MS);
}

/** The platform's quick-capture label until the native side names its own. */
export function defaultQuickCaptureLabel(platform: string): string {
  return isMacPlatform(platform) ? 'Option + Space' : 'Ctrl + Shift + Space';
}

/**
 * Subscribes to a core event; resolves with its unlisten, or null outside the shell or when the
 * subscription failed (logged with `failure`).
 */
export async function follow<K extends CoreEventName>(
  event: K,
  failure: string,
  handler: (payload: CoreEvents[K]) => void
): Promise<(() => void) | null> {
  try {
    return await listenNative(event, ({ payload }) => handler(payload));
  } catch (error) {
    console.error(failure, error);
    return null;
  }
}

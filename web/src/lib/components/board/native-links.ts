// The main page's links to the native side: bringing the window forward, the reminder event, the
// due check every 60 s, and the quick-capture info and event. Only in the shell; every failure is
// logged and the page goes on (a missing subscription only means the page shows no reminder).

import { currentWindow, invokeLenient, invokeStrict, isNativeShell, listenNative } from '$lib/services/native-bridge';
import { settingsStore } from '$lib/stores/settings.svelte';
import { pulseTask } from '$lib/stores/tasks.svelte';
import { appendPageLog } from './page-log';

export const DUE_CHECK_INTERVAL_MS = 60_000;
export const REMINDER_PULSE_MS = 2000;

export interface ReminderPayload {
  body?: string;
  taskId?: string;
  title?: string;
}

export interface QuickCaptureInfo {
  enabled?: boolean;
  display_label?: string;
}

/** Shows, un-minimises and focuses the window; `failure` is the console text when that fails. */
export async function bringWindowForward(failure: string): Promise<void> {
  try {
    const win = await currentWindow();
    if (!win) return;
    await win.show();
    await win.unminimize();
    await win.setFocus();
  } catch (error) {
    console.error(failure, error);
  }
}

export async function checkDueTasks(): Promise<void> {
  if (!isNativeShell()) return;
  try {
    await invokeStrict('check_due_tasks_command', {
      keepOverdueReminders: settingsStore.current.keepRemindingPastDue ?? true
    });
  } catch (error) {
    console.error('Failed to check due tasks:', error);
  }
}

export function handleReminder(payload: ReminderPayload | null | undefined): void {
  const { title = '', taskId } = payload ?? {};
  appendPageLog({ type: 'info', message: 'Reminder triggered', title });
  void bringWindowForward('Failed to focus application window for reminder:');
  if (settingsStore.current.enableReminderPulse && taskId) pulseTask(taskId, REMINDER_PULSE_MS);
}

/** The platform's quick-capture label until the native side names its own. */
export function defaultQuickCaptureLabel(platform: string): string {
  return /mac/i.test(platform) ? 'Option + Space' : 'Ctrl + Shift + Space';
}

export function readQuickCaptureInfo(): Promise<QuickCaptureInfo | null> {
  return invokeLenient<QuickCaptureInfo>('get_quick_capture_shortcut_info');
}

/**
 * Subscribes to a native event; resolves with its unlisten, or null outside the shell or when the
 * subscription failed (logged with `failure`).
 */
export async function follow<T>(event: string, failure: string, handler: (payload: T) => void): Promise<(() => void) | null> {
  try {
    return await listenNative<T>(event, ({ payload }) => handler(payload));
  } catch (error) {
    console.error(failure, error);
    return null;
  }
}

// The native reminder and quick-capture commands the main page sends: the due check that lets the
// native side fire reminders, and the state of the global quick-capture shortcut.

import { invokeLenient, invokeStrict } from './native-bridge';

/** What the native side reports about the quick-capture shortcut; either field may be missing. */
export interface QuickCaptureInfo {
  enabled?: boolean;
  display_label?: string;
}

/** Lets the native side fire the reminders that are due now; rejects with the command's error. */
export async function checkDueTasks(keepOverdueReminders: boolean): Promise<void> {
  await invokeStrict('check_due_tasks_command', { keepOverdueReminders });
}

/** The shortcut's label and state; null outside the shell or when the command fails. */
export function readQuickCaptureInfo(): Promise<QuickCaptureInfo | null> {
  return invokeLenient<QuickCaptureInfo>('get_quick_capture_shortcut_info');
}

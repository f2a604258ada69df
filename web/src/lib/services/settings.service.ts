// The native side of the settings: the reminder cadence the reminder engine keeps in memory, the
// window's vibrancy, launch at login, the quick-capture switch, the user-data export and the
// restart after an update. Sends that only tune the core go through `invokeLenient` (nothing is
// sent outside the shell and a refusal is logged by the bridge); the others reject with the
// command's error text so the caller can tell the user.

import type { ReminderSchedule } from '$lib/models/settings';
import type { UiTask } from '$lib/models/task';
import { loadAutostartModule } from './desktop.service';
import { invokeLenient, invokeStrict, isNativeShell } from './native-bridge';

export async function sendReminderSchedule(schedule: ReminderSchedule): Promise<void> {
  await invokeLenient('set_reminder_schedule_command', { schedule });
}

export async function sendReminderRepeatInterval(minutes: number): Promise<void> {
  await invokeLenient('set_reminder_repeat_interval_command', { minutes });
}

export async function sendWindowVibrancy(enabled: boolean): Promise<void> {
  await invokeLenient('set_window_vibrancy', { enabled });
}

/**
 * Whether launch at login is on as the shell's module says; null when there is no module (outside
 * the shell) or the module could not answer.
 */
export async function readLaunchAtLogin(): Promise<boolean | null> {
  const module = await loadAutostartModule();
  if (!module) return null;
  try {
    return await module.isEnabled();
  } catch (error) {
    console.warn('Failed to read launch on startup:', error);
    return null;
  }
}

/** Switches launch at login through the shell's module; rejects when the module refuses. */
export async function writeLaunchAtLogin(enabled: boolean): Promise<void> {
  const module = await loadAutostartModule();
  if (!module) {
    if (isNativeShell()) console.warn('Autostart plugin unavailable; skipping native configuration.');
    return;
  }
  if (enabled) await module.enable();
  else await module.disable();
}

export interface QuickCaptureSwitch {
  enabled: boolean;
  display_label?: string;
}

/** Turns the global quick-capture shortcut on or off; the native side answers with its new state. */
export function setQuickCaptureEnabled(enabled: boolean): Promise<QuickCaptureSwitch> {
  return invokeStrict<QuickCaptureSwitch>('set_quick_capture_enabled_command', { enabled });
}

export interface UserDataSnapshot {
  exportedAt: string;
  tasks: UiTask[];
  scribbles: unknown;
  settings: unknown;
}

/** Writes the user-data export file; gives the path the native side wrote. */
export async function exportUserData(snapshot: UserDataSnapshot): Promise<string> {
  if (!isNativeShell()) throw new Error('Data export is only available in the desktop app.');
  return invokeStrict<string>('export_user_data_command', { snapshot });
}

/** Asks the native side to end this process and start the executable again. */
export async function requestRestart(): Promise<void> {
  await invokeStrict('request_restart_command');
}

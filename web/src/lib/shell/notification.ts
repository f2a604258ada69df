// Page-side binding of the shell's notification module, used for the permission check at mount.
//
// Module commands:
//   plugin:notification|is_permission_granted {} -> boolean
//   plugin:notification|request_permission    {} -> 'granted' | 'denied' | 'default'

import { invoke } from './core';

export type NotificationPermissionState = 'granted' | 'denied' | 'default';

/** The web view's own decision when it has one, else the module's answer. */
export async function isPermissionGranted(): Promise<boolean> {
  if (typeof Notification !== 'undefined' && Notification.permission !== 'default') {
    return Notification.permission === 'granted';
  }
  return Boolean(await invoke<boolean>('plugin:notification|is_permission_granted'));
}

export function requestPermission(): Promise<NotificationPermissionState> {
  return invoke<NotificationPermissionState>('plugin:notification|request_permission');
}

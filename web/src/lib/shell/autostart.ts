// Page-side binding of the shell's launch-at-login module.
//
// Module commands:
//   plugin:autostart|is_enabled {} -> boolean
//   plugin:autostart|enable     {} -> null
//   plugin:autostart|disable    {} -> null

import { invoke } from './core';

export async function isEnabled(): Promise<boolean> {
  return Boolean(await invoke<boolean>('plugin:autostart|is_enabled'));
}

export async function enable(): Promise<void> {
  await invoke('plugin:autostart|enable');
}

export async function disable(): Promise<void> {
  await invoke('plugin:autostart|disable');
}

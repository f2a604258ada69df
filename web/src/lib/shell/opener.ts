// Page-side binding of the shell's opener module (the system URL and file opener).
//
// Module commands:
//   plugin:opener|open_url  { url: string }  -> null   (held to the opener's URL scope)
//   plugin:opener|open_path { path: string } -> null   (not granted to the page in the shipped build)

import { invoke } from './core';

export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

export async function openPath(path: string): Promise<void> {
  await invoke('plugin:opener|open_path', { path });
}

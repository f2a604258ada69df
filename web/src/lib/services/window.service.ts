// The page's own window as the page uses it: its handle, bringing it forward, and the app commands
// behind the title bar's buttons. Every operation needs the shell; callers check `isNativeShell`.

import { getCurrent, type ShellWindow } from '$lib/shell/window';
import { invokeStrict, isNativeShell, recordBridgeFunction } from './native-bridge';

export type { ShellWindow } from '$lib/shell/window';

/** The handle of the page's own window; null outside the shell. */
export async function currentWindow(): Promise<ShellWindow | null> {
  if (!isNativeShell()) return null;
  recordBridgeFunction('getCurrentWindow', getCurrent);
  return getCurrent();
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

/** Whether the window manager keeps the window above others now. */
export async function isAlwaysOnTop(): Promise<boolean> {
  return Boolean(await invokeStrict<boolean>('get_always_on_top_state'));
}

/** Asks for the window to be kept above others (or not); read the state back to see the outcome. */
export async function setAlwaysOnTop(value: boolean): Promise<void> {
  await invokeStrict('set_always_on_top_state', { value });
}

export async function minimizeWindow(): Promise<void> {
  await invokeStrict('minimize_window');
}

/** Maximises or restores the window; resolves with whether it is maximised afterwards. */
export async function toggleMaximizeWindow(): Promise<boolean> {
  return Boolean(await invokeStrict<boolean>('toggle_maximize_window'));
}

export async function closeWindow(): Promise<void> {
  await invokeStrict('close_window');
}

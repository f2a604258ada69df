// The title bar's window state and buttons: the pin that keeps the window above others, and the
// minimise, maximise and close buttons drawn off macOS. Every call goes through the bridge's
// strict invoke and only in the shell; failures are logged, never shown, never thrown.

import { currentWindow, invokeStrict, isNativeShell } from '$lib/services/native-bridge';
import type { ShellWindow } from '$lib/shell/window';

export class WindowControls {
  maximized = $state(false);
  pinned = $state(false);
  #win: ShellWindow | null = null;

  async #readMaximized(): Promise<void> {
    if (!this.#win) return;
    try {
      this.maximized = Boolean(await this.#win.isMaximized());
    } catch {
      // Keep the state last shown.
    }
  }

  async #readPinned(): Promise<boolean> {
    return Boolean(await invokeStrict<boolean>('get_always_on_top_state'));
  }

  /** Reads the window's state and follows its resizes; resolves with the clean-up. */
  async mount(): Promise<() => void> {
    if (!isNativeShell()) return () => {};
    this.#win = await currentWindow().catch(() => null);
    await this.#readMaximized();
    this.pinned = await this.#readPinned().catch(() => false);
    const win = this.#win;
    if (!win) return () => {};
    let ended = false;
    let unlisten: (() => void) | null = null;
    win
      .onResized(() => void this.#readMaximized())
      .then((stop) => (ended ? stop() : (unlisten = stop)))
      .catch((error) => console.warn('Failed to follow window resizes:', error));
    return () => {
      ended = true;
      unlisten?.();
    };
  }

  async togglePin(): Promise<void> {
    if (!isNativeShell()) return;
    try {
      await invokeStrict('set_always_on_top_state', { value: !this.pinned });
      this.pinned = await this.#readPinned();
    } catch (error) {
      console.error('Failed to toggle always-on-top', error);
      this.pinned = await this.#readPinned().catch(() => this.pinned);
    }
  }

  async minimize(): Promise<void> {
    if (!isNativeShell()) return;
    await invokeStrict('minimize_window').catch((error) => console.error('Failed to minimize window:', error));
  }

  async toggleMaximize(): Promise<void> {
    if (!isNativeShell()) return;
    try {
      this.maximized = Boolean(await invokeStrict<boolean>('toggle_maximize_window'));
    } catch (error) {
      console.error('Failed to toggle maximize:', error);
      await this.#readMaximized();
    }
  }

  async close(): Promise<void> {
    if (!isNativeShell()) return;
    await invokeStrict('close_window').catch((error) => console.error('Failed to close window:', error));
  }
}

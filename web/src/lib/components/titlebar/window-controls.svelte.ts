// The title bar's window state and buttons: the pin that keeps the window above others, and the
// minimise, maximise and close buttons drawn off macOS. Every call goes through the window
// service and only in the shell; failures are logged, never shown, never thrown. Closing while the
// notes could not be saved asks first.

import { isNativeShell } from '$lib/services/native-bridge';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import {
  closeWindow,
  currentWindow,
  isAlwaysOnTop,
  minimizeWindow,
  setAlwaysOnTop,
  toggleMaximizeWindow,
  type ShellWindow
} from '$lib/services/window.service';

export class WindowControls {
  maximized = $state(false);
  pinned = $state(false);
  /** Whether the state read at mount has been drawn; until then it shows without easing in. */
  settled = $state(false);
  #win: ShellWindow | null = null;

  // One frame after the first read is drawn: the pin read at start must not fade in after the
  // page's first paint (the window would keep changing for no one's benefit).
  #settleAfterNextFrame(): void {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => (this.settled = true));
    else this.settled = true;
  }

  async #readMaximized(): Promise<void> {
    if (!this.#win) return;
    try {
      this.maximized = Boolean(await this.#win.isMaximized());
    } catch {
      // Keep the state last shown.
    }
  }

  /** Reads the window's state and follows its resizes; resolves with the clean-up. */
  async mount(): Promise<() => void> {
    if (!isNativeShell()) {
      this.#settleAfterNextFrame();
      return () => {};
    }
    // Both reads go out at once: the pin the set-up hook applied should be drawn in the first
    // frames, not a round trip after the maximised state.
    const readPin = isAlwaysOnTop().then(
      (pinned) => (this.pinned = pinned),
      () => (this.pinned = false)
    );
    this.#win = await currentWindow().catch(() => null);
    await Promise.all([this.#readMaximized(), readPin]);
    this.#settleAfterNextFrame();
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
      await setAlwaysOnTop(!this.pinned);
      this.pinned = await isAlwaysOnTop();
    } catch (error) {
      console.error('Failed to toggle always-on-top', error);
      this.pinned = await isAlwaysOnTop().catch(() => this.pinned);
    }
  }

  async minimize(): Promise<void> {
    if (!isNativeShell()) return;
    await minimizeWindow().catch((error) => console.error('Failed to minimize window:', error));
  }

  async toggleMaximize(): Promise<void> {
    if (!isNativeShell()) return;
    try {
      this.maximized = await toggleMaximizeWindow();
    } catch (error) {
      console.error('Failed to toggle maximize:', error);
      await this.#readMaximized();
    }
  }

  // Closing with notes that could not be saved says so first; the user may keep the window open.
  async close(): Promise<void> {
    if (!isNativeShell()) return;
    const unsaved = scribbleStore.unsaved;
    if (unsaved !== null && !window.confirm(`Your notes are not saved: ${unsaved}.\n\nClose anyway? What was not saved will be lost.`)) {
      return;
    }
    await closeWindow().catch((error) => console.error('Failed to close window:', error));
  }
}

// The main page's quick capture: the card and the scribble peek (`QuickCaptureHost`), plus the
// native side's part: the shortcut's label and whether it is on, the settings switch that turns it
// on or off, and the shortcut's core event that opens the card.

import { QuickCaptureHost } from '$lib/components/quick-capture/quick-capture-host.svelte';
import { isNativeShell } from '$lib/services/native-bridge';
import { readQuickCaptureInfo, type QuickCaptureInfo } from '$lib/services/reminder.service';
import { setQuickCaptureEnabled } from '$lib/services/settings.service';
import { platformName } from '$lib/utils/platform-keys';
import { defaultQuickCaptureLabel, follow } from './native-links';

export class BoardQuickCapture extends QuickCaptureHost {
  /** The shortcut as the native side names it; the platform's usual one until it answers. */
  label = $state(defaultQuickCaptureLabel(platformName()));
  /** The settings switch waits for the native side's answer. */
  toggleBusy = $state(false);

  /**
   * The settings panel's quick-capture switch. Without the native side the flag simply follows;
   * with it, the native side answers with the state it now holds, which the switch then shows.
   */
  async toggle(enabled: boolean): Promise<void> {
    if (!isNativeShell()) {
      this.enabled = enabled;
      return;
    }
    if (this.toggleBusy) return;
    this.toggleBusy = true;
    try {
      this.#take(await setQuickCaptureEnabled(enabled));
    } catch (error) {
      console.error('Failed to update quick capture preference:', error);
    } finally {
      this.toggleBusy = false;
    }
  }

  /** Reads the native side's label and state and, in the shell, follows the shortcut. */
  follow(keep: (cleanup: (() => void) | null) => void): void {
    void readQuickCaptureInfo().then((info) => this.#take(info));
    if (isNativeShell()) {
      void follow('quick-capture-triggered', 'Failed to attach quick capture listener:', () => this.trigger()).then(keep);
    }
  }

  #take(info: QuickCaptureInfo | null): void {
    if (typeof info?.display_label === 'string') this.label = info.display_label;
    if (typeof info?.enabled === 'boolean') this.enabled = info.enabled;
  }
}

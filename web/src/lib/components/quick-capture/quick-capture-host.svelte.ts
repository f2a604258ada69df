// The main page's side of quick capture: the card's state (open, text, busy, error, pulse), what
// the shortcut does, the two submissions, and the scribble peek that shows the Inbox for a moment
// after a capture into it. States of the peek: hidden → shown (after a capture, for 2400 ms) →
// hidden when the time is up unless the pointer is over it, or 120 ms after the pointer leaves.

import { handleError } from '$lib/services/handle-error';
import { logMetricEvent } from '$lib/services/metrics';
import { showToast } from '$lib/services/toast';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import { taskStore } from '$lib/stores/tasks.svelte';
import { nextFrame } from '$lib/utils/next-frame';
import {
  BLANK_CAPTURE_MESSAGE,
  capturedToast,
  isQuickCaptureBlocked,
  submitQuickCapture,
  type OpenPanels,
  type QuickCaptureDeps
} from './quick-capture';

export const PEEK_SHOW_MS = 2400;
export const PEEK_LEAVE_MS = 120;
export const PULSE_MS = 220;

const defaultDeps: QuickCaptureDeps = {
  addTask: (title) => taskStore.addTask(title),
  addLines: (texts, options) => scribbleStore.addLines(texts, options),
  logMetric: (kind, metadata) => logMetricEvent(kind, metadata)
};

export class QuickCaptureHost {
  open = $state(false);
  text = $state('');
  busy = $state(false);
  errorMessage = $state<string | null>(null);
  pulse = $state(false);
  enabled = $state(true);
  peekVisible = $state(false);
  #pointerOverPeek = false;
  #hideTimer: ReturnType<typeof setTimeout> | undefined;
  #leaveTimer: ReturnType<typeof setTimeout> | undefined;
  #pulseTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly panels: () => OpenPanels,
    private readonly scribbleTabOpen: () => boolean,
    private readonly deps: QuickCaptureDeps = defaultDeps
  ) {}

  /** The shortcut: opens the card, or pulses it when it is already open. */
  trigger(doc: Pick<Document, 'querySelector'> = document): void {
    if (!this.enabled || isQuickCaptureBlocked(this.open, this.panels(), doc)) return;
    if (this.open) {
      this.pulse = false;
      void nextFrame().then(() => {
        this.pulse = true;
        clearTimeout(this.#pulseTimer);
        this.#pulseTimer = setTimeout(() => (this.pulse = false), PULSE_MS);
      });
      return;
    }
    this.text = '';
    this.errorMessage = null;
    this.open = true;
    void this.deps.logMetric('quick_capture_opened', { source: 'shortcut' });
  }

  change(text: string): void {
    this.text = text;
    this.errorMessage = null;
  }

  cancel(): void {
    this.open = false;
    this.busy = false;
    this.pulse = false;
    this.errorMessage = null;
    this.text = '';
  }

  /** Enter: the whole text becomes one task. */
  async confirmTask(text: string): Promise<void> {
    if (!text.trim()) {
      this.errorMessage = BLANK_CAPTURE_MESSAGE;
      return;
    }
    this.busy = true;
    this.errorMessage = null;
    try {
      const result = await submitQuickCapture(text, 'task', this.deps);
      this.cancel();
      showToast(result.target === 'task' && result.task ? 'Added task' : 'Could not add task');
    } catch (error) {
      this.errorMessage = 'Could not add your task. Please try again.';
      handleError(error, { log: 'Failed to save quick capture entry as task:', toast: 'Could not add task' });
    } finally {
      this.busy = false;
    }
  }

  /** Cmd/Ctrl+Enter: every non-empty line goes to the top of the Inbox page. */
  async confirmScribble(text: string): Promise<void> {
    if (!text.trim()) {
      this.errorMessage = BLANK_CAPTURE_MESSAGE;
      return;
    }
    this.busy = true;
    this.errorMessage = null;
    try {
      const result = await submitQuickCapture(text, 'scribble', this.deps);
      const added = result.target === 'scribble' ? result.linesAdded : 0;
      if (added > 0) showToast(capturedToast(added));
      this.cancel();
      if (added > 0) this.showPeek();
    } catch (error) {
      this.errorMessage = 'Could not save your scribble. Please try again.';
      handleError(error, { log: 'Failed to save quick capture entry:', toast: 'Could not save quick capture' });
    } finally {
      this.busy = false;
    }
  }

  /** Shows the peek for its time, unless the Scribble tab already shows the lines. */
  showPeek(): void {
    if (this.scribbleTabOpen()) return;
    clearTimeout(this.#hideTimer);
    clearTimeout(this.#leaveTimer);
    this.peekVisible = true;
    this.#hideTimer = setTimeout(() => {
      if (!this.#pointerOverPeek) this.peekVisible = false;
    }, PEEK_SHOW_MS);
  }

  hidePeek(): void {
    clearTimeout(this.#hideTimer);
    clearTimeout(this.#leaveTimer);
    this.#pointerOverPeek = false;
    this.peekVisible = false;
  }

  peekPointerEnter(): void {
    if (!this.peekVisible) return;
    this.#pointerOverPeek = true;
    clearTimeout(this.#leaveTimer);
  }

  peekPointerLeave(): void {
    this.#pointerOverPeek = false;
    if (!this.peekVisible) return;
    clearTimeout(this.#leaveTimer);
    this.#leaveTimer = setTimeout(() => (this.peekVisible = false), PEEK_LEAVE_MS);
  }

  dispose(): void {
    clearTimeout(this.#hideTimer);
    clearTimeout(this.#leaveTimer);
    clearTimeout(this.#pulseTimer);
  }
}

// The main page's state and its start-up: the active tab, the ink filter, which panel is open, the
// offline notice, the account menu, the ink drag, and everything the page starts at mount: the
// geometry restore, and beside it (not after it: the restore waits on the window manager) the
// main block with the native links. The offline snooze is read before the page is first drawn.

import { tick } from 'svelte';
import { ComposerDraft } from '$lib/components/composer/composer.svelte';
import { completedHistory } from '$lib/components/history/history';
import { isCommandPressed, isTypingTarget } from '$lib/components/task-list/keys';
import { QuickCaptureHost } from '$lib/components/quick-capture/quick-capture-host.svelte';
import { isTabId, type TabId } from '$lib/components/titlebar/titlebar-tabs';
import { inkById } from '$lib/inks/catalogue';
import { clearInkDrag, findInkTargetAt, readInkDragState, subscribeInkDragState, type InkDragState } from '$lib/inks/ink-drag';
import { ensureNotificationPermission } from '$lib/services/desktop.service';
import { handleError } from '$lib/services/handle-error';
import { isNativeShell } from '$lib/services/native-bridge';
import { revealTaskCard } from '$lib/services/task-reveal';
import { readQuickCaptureInfo, type QuickCaptureInfo } from '$lib/services/reminder.service';
import { setQuickCaptureEnabled } from '$lib/services/settings.service';
import { onToast, showToast } from '$lib/services/toast';
import { bringWindowForward } from '$lib/services/window.service';
import { authStore, type AuthState } from '$lib/stores/auth.svelte';
import { tasks, taskStore } from '$lib/stores/tasks.svelte';
import { windowStateStore } from '$lib/stores/window-state.svelte';
import { checkDueTasks, defaultQuickCaptureLabel, DUE_CHECK_INTERVAL_MS, follow, handleReminder } from './native-links';
import { OfflineNotice } from './offline-notice.svelte';
import { appendPageLog, ensurePageLog } from './page-log';
import { ToastQueue } from './toast-queue.svelte';

type Cleanup = () => void;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const platform = () => (typeof navigator === 'undefined' ? '' : navigator.platform || navigator.userAgent);

export class BoardController {
  activeTab = $state<TabId>('tasks');
  inkFilter = $state('all');
  settingsOpen = $state(false);
  signInOpen = $state(false);
  accountMenuOpen = $state(false);
  historyOpen = $state(false);
  shortcutsOpen = $state(false);
  paletteOpen = $state(false);
  tourOpen = $state(false);
  quickCaptureToggleBusy = $state(false);
  quickCaptureLabel = $state(defaultQuickCaptureLabel(platform()));
  inkDrag = $state<InkDragState>({ active: false, inkId: null, origin: null });
  auth = $state<AuthState>(authStore.current);
  /** The pages sheet of the scribble pad is open (the view behind it is blurred). */
  scribbleBrowserVisible = $state(false);
  /** The mounted scribble pad, while the Scribble tab is shown. */
  scribblePad = $state<{ focusTextarea(options?: { createPageIfEmpty?: boolean; pulseIfFocused?: boolean }): Promise<void> } | undefined>();
  readonly toasts = new ToastQueue();
  readonly offline = new OfflineNotice();
  /** The composer's text and chosen ink, kept while the Tasks tab (and with it the composer) is away. */
  readonly composerDraft = new ComposerDraft();
  /** The quick-capture card and the scribble peek. */
  readonly quickCapture = new QuickCaptureHost(
    () => ({ settings: this.settingsOpen, account: this.signInOpen, history: this.historyOpen, welcome: false }),
    () => this.activeTab === 'scribble'
  );

  readonly offlineShown = $derived(this.offline.shown(this.auth.status));
  /** The completed tasks in history order; worked out only while the history is open. */
  readonly history = $derived(this.historyOpen ? completedHistory(tasks.current) : []);

  /** Whether the shortcut opens the card; the native side's answer, true until it comes. */
  get quickCaptureEnabled(): boolean {
    return this.quickCapture.enabled;
  }
  set quickCaptureEnabled(enabled: boolean) {
    this.quickCapture.enabled = enabled;
  }

  selectTab(tab: TabId): void {
    if (tab !== 'scribble') this.scribbleBrowserVisible = false;
    this.activeTab = tab;
    if (tab !== 'tasks') this.quickCapture.hidePeek();
  }

  openHistory(): void {
    this.historyOpen = true;
    const shown = this.history;
    console.info('[history/open]', {
      completed: shown.length,
      shown: shown.length,
      first: shown.slice(0, 5).map((task) => ({ id: task.id, title: task.title, completedAt: task.completedAt }))
    });
  }

  /** A task chosen in the palette: the Tasks tab, then its card brought to the centre and focused. */
  async selectPaletteTask(id: string): Promise<void> {
    this.activeTab = 'tasks';
    await tick();
    await nextFrame();
    if (!(await revealTaskCard(id))) showToast('Task not visible in current view.');
  }

  /** An Inbox line chosen in the palette: the Scribble tab, then its editor focused (a page made if none). */
  async selectPaletteScribble(): Promise<void> {
    this.activeTab = 'scribble';
    await tick();
    await nextFrame();
    await this.scribblePad?.focusTextarea({ createPageIfEmpty: true });
  }

  /** The account button: the menu while signed in (a second press closes it), else sign-in. */
  openAuth(): void {
    if (this.auth.status === 'authenticated') this.accountMenuOpen = !this.accountMenuOpen;
    else this.signInOpen = true;
  }

  async signOut(): Promise<void> {
    try {
      await authStore.signOut();
      showToast('Signed out successfully.');
    } catch (error) {
      handleError(error, { log: 'Failed to sign out:', toast: 'Failed to sign out. Please try again.' });
    }
    this.accountMenuOpen = false;
  }

  signInFromNotice(): void {
    this.offline.snooze(OfflineNotice.ONE_DAY_MS);
    this.accountMenuOpen = false;
    this.openAuth();
  }

  #followAuth(next: AuthState): void {
    const was = this.auth.status;
    this.auth = next;
    if (next.status !== 'authenticated') this.accountMenuOpen = false;
    if (next.status === 'authenticated' && was !== 'authenticated') {
      this.offline.reset();
      if (this.signInOpen) {
        this.signInOpen = false;
        this.accountMenuOpen = false;
        showToast('Signed in — sync is now on.');
      }
    }
  }

  #onKey = (event: KeyboardEvent): void => {
    if (isTypingTarget(event.target)) return;
    if (!isCommandPressed(event, platform())) return;
    if (event.key === 'k' || event.key === 'K') {
      if (this.settingsOpen || this.signInOpen || this.historyOpen || this.quickCapture.open) return;
      event.preventDefault();
      this.paletteOpen = true;
    } else if (event.key === '/' || event.key === '?') {
      event.preventDefault();
      this.shortcutsOpen = true;
    }
  };

  /**
   * The settings panel's quick-capture switch. Without the native side the flag simply follows;
   * with it, the native side answers with the state it now holds, which the switch then shows.
   */
  async toggleQuickCapture(enabled: boolean): Promise<void> {
    if (!isNativeShell()) {
      this.quickCaptureEnabled = enabled;
      return;
    }
    if (this.quickCaptureToggleBusy) return;
    this.quickCaptureToggleBusy = true;
    try {
      this.#takeQuickCaptureInfo(await setQuickCaptureEnabled(enabled));
    } catch (error) {
      console.error('Failed to update quick capture preference:', error);
    } finally {
      this.quickCaptureToggleBusy = false;
    }
  }

  #takeQuickCaptureInfo(info: QuickCaptureInfo | null): void {
    if (typeof info?.display_label === 'string') this.quickCaptureLabel = info.display_label;
    if (typeof info?.enabled === 'boolean') this.quickCapture.enabled = info.enabled;
  }

  // A card's ink released over no drop target leaves that card.
  #removeDraggedInk(): void {
    const { origin, inkId } = readInkDragState();
    if (!origin?.startsWith('task:') || !window.__QUORVEL_ACTIVE_INK_DRAG__) return;
    clearInkDrag();
    const label = inkId ? inkById.get(inkId)?.label : undefined;
    taskStore
      .setTaskInk(origin.slice('task:'.length), null)
      .then(() => showToast(label ? `Removed ${label} ink` : 'Ink removed'))
      .catch((error) => handleError(error, { log: 'Failed to remove ink:', toast: 'Could not remove ink' }));
  }

  #outsideTarget(event: Event): boolean {
    const origin = readInkDragState().origin;
    if (!origin?.startsWith('task:') || !window.__QUORVEL_ACTIVE_INK_DRAG__) return false;
    if (event instanceof PointerEvent) {
      // Only a pointer drag ends with its own pointer; a native drag cancels the pointer as it starts.
      if (event.pointerId !== window.__QUORVEL_ACTIVE_INK_POINTER__) return false;
      return findInkTargetAt(event.clientX, event.clientY) === null;
    }
    return !(event.target instanceof Element && event.target.closest('[data-ink-target]'));
  }

  #inkOutsideListeners(): Cleanup {
    const allow = (event: DragEvent) => this.#outsideTarget(event) && event.preventDefault();
    const drop = (event: Event) => {
      if (!this.#outsideTarget(event)) return;
      event.preventDefault();
      this.#removeDraggedInk();
    };
    window.addEventListener('dragover', allow);
    window.addEventListener('drop', drop);
    window.addEventListener('pointerup', drop, true);
    window.addEventListener('pointercancel', drop, true);
    return () => {
      window.removeEventListener('dragover', allow);
      window.removeEventListener('drop', drop);
      window.removeEventListener('pointerup', drop, true);
      window.removeEventListener('pointercancel', drop, true);
    };
  }

  #pageEvents(): Cleanup {
    const requestTab = (event: Event) => {
      const tab = (event as CustomEvent<{ tab?: unknown }>).detail?.tab;
      if (isTabId(tab)) this.selectTab(tab);
    };
    const closeSettings = () => (this.settingsOpen = false);
    window.addEventListener('keydown', this.#onKey);
    window.addEventListener('quorvel:request-tab', requestTab);
    window.addEventListener('quorvel:close-settings', closeSettings);
    return () => {
      window.removeEventListener('keydown', this.#onKey);
      window.removeEventListener('quorvel:request-tab', requestTab);
      window.removeEventListener('quorvel:close-settings', closeSettings);
    };
  }

  /** Starts everything in the mount order; the returned function undoes it all. */
  mount(): Cleanup {
    const cleanups: Cleanup[] = [];
    let ended = false;
    const keep = (cleanup: Cleanup | null) => cleanup && (ended ? cleanup() : cleanups.push(cleanup));
    void windowStateStore.restoreWindowState().then(keep);
    const start = () => {
      if (isNativeShell()) void bringWindowForward('Failed to bring window to foreground:');
      ensurePageLog();
      appendPageLog({ type: 'info', message: 'App mounted' });
      keep(this.#pageEvents());
      void ensureNotificationPermission();
      keep(subscribeInkDragState((state) => (this.inkDrag = state)));
      keep(onToast((message) => this.toasts.show(message)));
      keep(this.#inkOutsideListeners());
      keep(authStore.subscribe((state) => this.#followAuth(state)));
      void follow('reminder-triggered', 'Failed to attach reminder listener:', handleReminder).then(keep);
      void checkDueTasks();
      const timer = setInterval(() => void checkDueTasks(), DUE_CHECK_INTERVAL_MS);
      keep(() => clearInterval(timer));
      void readQuickCaptureInfo().then((info) => this.#takeQuickCaptureInfo(info));
      if (isNativeShell()) {
        void follow('quick-capture-triggered', 'Failed to attach quick capture listener:', () => this.quickCapture.trigger()).then(keep);
      }
    };
    start();
    return () => {
      ended = true;
      for (const cleanup of cleanups.splice(0).reverse()) cleanup();
      this.toasts.dispose();
      this.quickCapture.dispose();
    };
  }
}

// The main page's state and its start-up: the active tab, the ink filter, which panel is open, the
// offline notice, the account menu, the ink drag, and everything the page starts at mount: the
// geometry restore, and beside it (not after it: the restore waits on the window manager) the
// main block with the native links. The offline snooze and the tour's stored status are read
// before the page is first drawn, and the offline notice waits while the welcome card or the tour
// is showing, so the two never open on top of each other.

import { tick } from 'svelte';
import { ComposerDraft } from '$lib/components/composer/composer.svelte';
import { completedHistory } from '$lib/components/history/history';
import { isCommandPressed, isFocusComposerKey, isTypingTarget } from '$lib/components/task-list/keys';
import { QuickCaptureHost } from '$lib/components/quick-capture/quick-capture-host.svelte';
import { isTabId, type TabId } from '$lib/components/titlebar/titlebar-tabs';
import { coachMarkFor, bannerFor, Tour, type TourView } from '$lib/components/onboarding/tour.svelte';
import type { DemoDispatch } from '$lib/components/onboarding/demo-dispatch.svelte';
import { DEVELOPER_TOOLS } from '$lib/components/settings/settings-panel.svelte';
import { TASK_PROMOTED_EVENT } from '$lib/scribble/promotion';
import { inkById } from '$lib/inks/catalogue';
import { INK_APPLIED_EVENT } from '$lib/inks/ink-drag';
import { pageText } from '$lib/models/scribble';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import { clearInkDrag, findInkTargetAt, readInkDragState, subscribeInkDragState, type InkDragState } from '$lib/inks/ink-drag';
import { ensureNotificationPermission } from '$lib/services/desktop.service';
import { handleError } from '$lib/services/handle-error';
import { isNativeShell } from '$lib/services/native-bridge';
import { revealTaskCard } from '$lib/services/task-reveal';
import { readQuickCaptureInfo, type QuickCaptureInfo } from '$lib/services/reminder.service';
import { setQuickCaptureEnabled } from '$lib/services/settings.service';
import { onToast, showToast } from '$lib/services/toast';
import { bringWindowForward } from '$lib/services/window.service';
import { backendConfig } from '$lib/services/sync/supabase-client';
import { authStore, type AuthState } from '$lib/stores/auth.svelte';
import { tasks, taskStore } from '$lib/stores/tasks.svelte';
import { windowStateStore } from '$lib/stores/window-state.svelte';
import { platformName as platform } from '$lib/utils/platform-keys';
import { checkDueTasks, defaultQuickCaptureLabel, DUE_CHECK_INTERVAL_MS, follow, handleReminder } from './native-links';
import { OfflineNotice } from './offline-notice.svelte';
import { appendPageLog, ensurePageLog } from './page-log';
import { ToastQueue } from './toast-queue.svelte';

type Cleanup = () => void;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export class BoardController {
  activeTab = $state<TabId>('tasks');
  inkFilter = $state('all');
  settingsOpen = $state(false);
  signInOpen = $state(false);
  accountMenuOpen = $state(false);
  historyOpen = $state(false);
  shortcutsOpen = $state(false);
  paletteOpen = $state(false);
  quickCaptureToggleBusy = $state(false);
  quickCaptureLabel = $state(defaultQuickCaptureLabel(platform()));
  inkDrag = $state<InkDragState>({ active: false, inkId: null, origin: null });
  auth = $state<AuthState>(authStore.current);
  /** The pages sheet of the scribble pad is open (the view behind it is blurred). */
  scribbleBrowserVisible = $state(false);
  /** The mounted scribble pad, while the Scribble tab is shown. */
  scribblePad = $state<{ focusTextarea(options?: { createPageIfEmpty?: boolean; pulseIfFocused?: boolean }): Promise<void> } | undefined>();
  /** The mounted composer, while the Tasks tab is shown. */
  composer = $state<{ focusComposer(): void } | undefined>();
  /** The scribble pad's selection can become a task (the tour's scribble step follows it). */
  scribblePromotable = $state(false);
  /**
   * The build names a sync backend. Without one signing in can only fail, so nothing on the page
   * offers it: no offline notice, no sign-in step in the tour.
   */
  readonly syncAvailable = backendConfig() !== null;
  /** The demonstrations, in development and test builds only (loaded at mount). */
  demos = $state<DemoDispatch | null>(null);
  /** The guided tour; its stored status is read here, before the page is first drawn. */
  readonly tour = new Tour({
    selectTab: (tab) => this.selectTab(tab),
    focusComposer: () => this.focusComposer(),
    focusScribble: () => this.focusScribble(),
    openSettings: () => (this.settingsOpen = true),
    closeSettingsAndAccount: () => {
      this.settingsOpen = false;
      this.signInOpen = false;
      this.accountMenuOpen = false;
    },
    openAuth: () => this.openAuth(),
    syncAvailable: () => this.syncAvailable,
    inkFilter: () => this.inkFilter,
    setInkFilter: (value) => (this.inkFilter = value),
    addTask: (title, options) => taskStore.addTask(title, options),
    toast: showToast,
    now: () => new Date(),
    storage: () => (typeof localStorage === 'undefined' ? null : localStorage)
  });
  readonly toasts = new ToastQueue();
  readonly offline = new OfflineNotice();
  /** The composer's text and chosen ink, kept while the Tasks tab (and with it the composer) is away. */
  readonly composerDraft = new ComposerDraft();
  /** The quick-capture card and the scribble peek. */
  readonly quickCapture = new QuickCaptureHost(
    () => ({ settings: this.settingsOpen, account: this.signInOpen, history: this.historyOpen, welcome: this.tour.welcomeOpen }),
    () => this.activeTab === 'scribble'
  );

  readonly offlineShown = $derived(this.syncAvailable && this.offline.shown(this.auth.status) && !this.tour.active);
  /** What the tour sees of the page. */
  readonly #tourView = $derived<TourView>({
    step: this.tour.step,
    subStep: this.tour.subStep,
    activeTab: this.activeTab,
    inkApplied: this.tour.inkApplied,
    inkFiltered: this.tour.inkFiltered,
    // Read only in the scribble step, so typing on a long page never pays for it otherwise.
    scribbleHasText: this.tour.step === 'scribble-demo' && this.#scribbleHasText(),
    promotable: this.scribblePromotable,
    settingsOpen: this.settingsOpen,
    signedIn: this.auth.status === 'authenticated',
    newTaskId: this.tour.newTaskId,
    promotedTaskId: this.tour.promotedTaskId
  });
  /** The coach mark to show (none while the welcome card is open). */
  readonly coachMark = $derived(this.tour.welcomeOpen ? null : coachMarkFor(this.#tourView));
  /** The tour's progress banner, shown only while no coach mark is. */
  readonly tourBanner = $derived(this.coachMark ? null : bannerFor(this.#tourView));
  /** The completed tasks in history order; worked out only while the history is open. */
  readonly history = $derived(this.historyOpen ? completedHistory(tasks.current) : []);

  /** Whether the shortcut opens the card; the native side's answer, true until it comes. */
  get quickCaptureEnabled(): boolean {
    return this.quickCapture.enabled;
  }
  set quickCaptureEnabled(enabled: boolean) {
    this.quickCapture.enabled = enabled;
  }

  #scribbleHasText(): boolean {
    const workspace = scribbleStore.current;
    const page = workspace.pages.find((candidate) => candidate.id === workspace.activePageId) ?? workspace.pages[0];
    return page !== undefined && pageText(page).trim() !== '';
  }

  /** Focuses the composer once the Tasks tab (and with it the composer) is drawn. */
  async focusComposer(): Promise<void> {
    await tick();
    await nextFrame();
    this.composer?.focusComposer();
  }

  /** Focuses the scribble pad's editor once drawn, making a page when there is none. */
  async focusScribble(): Promise<void> {
    await tick();
    await nextFrame();
    await this.scribblePad?.focusTextarea({ createPageIfEmpty: true });
  }

  /** The settings panel's "Open tour": the welcome card again, over a closed panel. */
  restartTour(): void {
    this.settingsOpen = false;
    this.tour.restart();
  }

  /** Closes every panel and card and snoozes the offline notice for a day (before a demonstration). */
  closeAllPanels(): void {
    this.tour.welcomeOpen = false;
    this.signInOpen = false;
    this.accountMenuOpen = false;
    this.historyOpen = false;
    this.shortcutsOpen = false;
    this.paletteOpen = false;
    this.settingsOpen = false;
    this.quickCapture.cancel();
    this.offline.snooze(OfflineNotice.ONE_DAY_MS);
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

  /** A task the tour made from a line: its card brought into view when the list shows it (an ink filter may hide it). */
  async #revealQuietly(id: string): Promise<void> {
    await tick();
    await nextFrame();
    await revealTaskCard(id);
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

  /** A panel, card or sheet is over the page: the page's own letter keys stay out of its way. */
  #covered(): boolean {
    return (
      this.settingsOpen ||
      this.signInOpen ||
      this.accountMenuOpen ||
      this.historyOpen ||
      this.shortcutsOpen ||
      this.paletteOpen ||
      this.quickCapture.open ||
      this.tour.welcomeOpen ||
      this.offlineShown ||
      this.scribbleBrowserVisible
    );
  }

  #onKey = (event: KeyboardEvent): void => {
    if (isTypingTarget(event.target)) return;
    if (isFocusComposerKey(event)) {
      if (this.#covered()) return;
      event.preventDefault();
      this.selectTab('tasks');
      void this.focusComposer();
      return;
    }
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
    const inkApplied = () => this.tour.inkWasApplied();
    const promoted = (event: Event) => {
      const taskId = (event as CustomEvent<{ taskId?: unknown }>).detail?.taskId;
      const id = typeof taskId === 'string' ? taskId : undefined;
      if (this.tour.taskPromoted(id) && id !== undefined) void this.#revealQuietly(id);
    };
    window.addEventListener('keydown', this.#onKey);
    window.addEventListener('quorvel:request-tab', requestTab);
    window.addEventListener('quorvel:close-settings', closeSettings);
    window.addEventListener(INK_APPLIED_EVENT, inkApplied);
    window.addEventListener(TASK_PROMOTED_EVENT, promoted);
    return () => {
      window.removeEventListener('keydown', this.#onKey);
      window.removeEventListener('quorvel:request-tab', requestTab);
      window.removeEventListener('quorvel:close-settings', closeSettings);
      window.removeEventListener(INK_APPLIED_EVENT, inkApplied);
      window.removeEventListener(TASK_PROMOTED_EVENT, promoted);
    };
  }

  // The developer tools' demonstration requests. Release builds leave this out altogether: the
  // condition is fixed when the page is built, so the scripts' module is not even bundled there.
  async #demoEvents(): Promise<Cleanup | null> {
    if (!DEVELOPER_TOOLS) return null;
    const { DemoDispatch } = await import('$lib/components/onboarding/demo-dispatch.svelte');
    const demos = new DemoDispatch({
      closeAllPanels: () => this.closeAllPanels(),
      endTour: () => this.tour.end(),
      showTasks: () => this.selectTab('tasks'),
      openSettings: () => (this.settingsOpen = true)
    });
    this.demos = demos;
    const run = (event: Event) => void demos.runScript((event as CustomEvent<{ script?: unknown }>).detail?.script);
    const hero = () => void demos.runHeroDemo();
    const record = () => void demos.recordHeroDemo();
    window.addEventListener('quorvel:run-script', run);
    window.addEventListener('quorvel:start-hero-demo', hero);
    window.addEventListener('quorvel:record-hero-demo', record);
    return () => {
      window.removeEventListener('quorvel:run-script', run);
      window.removeEventListener('quorvel:start-hero-demo', hero);
      window.removeEventListener('quorvel:record-hero-demo', record);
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
      void this.#demoEvents().then(keep);
      if (this.tour.resumed) void this.tour.enterFirstStep();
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

// The main page's state, composed of small controllers: which panel is open (`board-panels`), the
// account (`board-account`), the ink drag (`board-ink-drag`), quick capture
// (`board-quick-capture`), the tour, the toasts and the offline notice; what it follows on the
// window is `board-page-events`, what it starts at mount `board-startup`. This class holds what
// ties them together: the active tab, the ink filter, focusing and revealing across tabs, and
// what the tour sees. The offline snooze and the tour's stored status are read before the page is
// first drawn, and the offline notice waits while the welcome card or the tour is showing, so the
// two never open on top of each other.

import { tick } from 'svelte';
import { ComposerDraft } from '$lib/components/composer/composer.svelte';
import { completedHistory } from '$lib/components/history/history';
import type { TabId } from '$lib/components/titlebar/titlebar-tabs';
import { coachMarkFor, bannerFor, Tour, type TourView } from '$lib/components/onboarding/tour.svelte';
import type { DemoStage } from '$lib/components/onboarding/demo-dispatch.svelte';
import { pageText } from '$lib/models/scribble';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import { revealTaskCard } from '$lib/services/task-reveal';
import { showToast } from '$lib/services/toast';
import { backendConfig } from '$lib/services/sync/supabase-client';
import { tasks, taskStore } from '$lib/stores/tasks.svelte';
import { nextFrame } from '$lib/utils/next-frame';
import { BoardAccount } from './board-account.svelte';
import { BoardInkDrag } from './board-ink-drag.svelte';
import { BoardPanels } from './board-panels.svelte';
import { BoardQuickCapture } from './board-quick-capture.svelte';
import { startBoard } from './board-startup';
import { OfflineNotice } from './offline-notice.svelte';
import { ToastQueue } from './toast-queue.svelte';

export class BoardController {
  activeTab = $state<TabId>('tasks');
  inkFilter = $state('all');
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
  readonly panels = new BoardPanels();
  readonly toasts = new ToastQueue();
  readonly offline = new OfflineNotice();
  readonly account = new BoardAccount(this.panels, this.offline);
  readonly inkDrag = new BoardInkDrag();
  /** The guided tour; its stored status is read here, before the page is first drawn. */
  readonly tour = new Tour({
    selectTab: (tab) => this.selectTab(tab),
    focusComposer: () => this.focusComposer(),
    focusScribble: () => this.focusScribble(),
    openSettings: () => (this.panels.settingsOpen = true),
    closeSettingsAndAccount: () => {
      this.panels.settingsOpen = false;
      this.panels.closeAccount();
    },
    openAuth: () => this.account.openAuth(),
    syncAvailable: () => this.syncAvailable,
    inkFilter: () => this.inkFilter,
    setInkFilter: (value) => (this.inkFilter = value),
    addTask: (title, options) => taskStore.addTask(title, options),
    toast: showToast,
    now: () => new Date(),
    storage: () => (typeof localStorage === 'undefined' ? null : localStorage)
  });
  /** The composer's text and chosen ink, kept while the Tasks tab (and with it the composer) is away. */
  readonly composerDraft = new ComposerDraft();
  /** The quick-capture card, the scribble peek and the shortcut's native side. */
  readonly quickCapture = new BoardQuickCapture(
    () => ({
      settings: this.panels.settingsOpen,
      account: this.panels.signInOpen,
      history: this.panels.historyOpen,
      welcome: this.tour.welcomeOpen
    }),
    () => this.activeTab === 'scribble'
  );
  /** What the demonstrations may do to the page. */
  readonly demoStage: DemoStage = {
    closeAllPanels: () => this.closeAllPanels(),
    endTour: () => this.tour.end(),
    showTasks: () => this.selectTab('tasks'),
    openSettings: () => (this.panels.settingsOpen = true)
  };

  readonly offlineShown = $derived(this.syncAvailable && this.offline.shown(this.account.auth.status) && !this.tour.active);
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
    settingsOpen: this.panels.settingsOpen,
    signedIn: this.account.signedIn,
    newTaskId: this.tour.newTaskId,
    promotedTaskId: this.tour.promotedTaskId
  });
  /** The coach mark to show (none while the welcome card is open). */
  readonly coachMark = $derived(this.tour.welcomeOpen ? null : coachMarkFor(this.#tourView));
  /** The tour's progress banner, shown only while no coach mark is. */
  readonly tourBanner = $derived(this.coachMark ? null : bannerFor(this.#tourView));
  /** The completed tasks in history order; worked out only while the history is open. */
  readonly history = $derived(this.panels.historyOpen ? completedHistory(tasks.current) : []);

  #scribbleHasText(): boolean {
    const workspace = scribbleStore.current;
    const page = workspace.pages.find((candidate) => candidate.id === workspace.activePageId) ?? workspace.pages[0];
    return page !== undefined && pageText(page).trim() !== '';
  }

  /** A panel, card or sheet is over the page: the page's own letter keys stay out of its way. */
  covered(): boolean {
    return this.panels.anyOpen || this.quickCapture.open || this.tour.welcomeOpen || this.offlineShown || this.scribbleBrowserVisible;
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
    this.panels.settingsOpen = false;
    this.tour.restart();
  }

  /** Closes every panel and card and snoozes the offline notice for a day (before a demonstration). */
  closeAllPanels(): void {
    this.tour.welcomeOpen = false;
    this.panels.closeAll();
    this.quickCapture.cancel();
    this.offline.snooze(OfflineNotice.ONE_DAY_MS);
  }

  selectTab(tab: TabId): void {
    if (tab !== 'scribble') this.scribbleBrowserVisible = false;
    this.activeTab = tab;
    if (tab !== 'tasks') this.quickCapture.hidePeek();
  }

  openHistory(): void {
    this.panels.historyOpen = true;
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
  async revealQuietly(id: string): Promise<void> {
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

  /** Starts everything in the mount order; the returned function undoes it all. */
  mount(): () => void {
    return startBoard(this);
  }
}

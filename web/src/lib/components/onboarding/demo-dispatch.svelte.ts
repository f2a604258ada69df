// Runs the demonstrations the developer tools ask for: one script by name, the hero demo (five
// scripts in a row), or the hero demo filmed by the native demo recorder. Only one runs at a time,
// inside the demo sandbox, so the user's own tasks and notes come back afterwards. The page loads
// this module only in development and test builds.

import { canRecordDemo, startDemoRecording, stopDemoRecording, stopDemoRecordingLeniently } from '$lib/services/demo-recorder.service';
import { showToast } from '$lib/services/toast';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import { taskStore } from '$lib/stores/tasks.svelte';
import { nextFrame } from '$lib/utils/next-frame';
import { inDemoSandbox, type SandboxStores } from './demo-sandbox.svelte';
import { findDemoScript, HERO_SCRIPTS, runDemoScript } from './demo-scripts';


export interface DemoStage {
  /** Closes every panel and card and snoozes the offline notice for a day. */
  closeAllPanels(): void;
  /** Ends the guided tour without a toast. */
  endTour(): void;
  showTasks(): void;
  openSettings(): void;
}

const STORES: SandboxStores = { tasks: taskStore, notes: scribbleStore };

export class DemoDispatch {
  running = $state(false);
  heroRunning = $state(false);
  recording = $state(false);
  readonly #stage: DemoStage;
  readonly #stores: SandboxStores;

  constructor(stage: DemoStage, stores: SandboxStores = STORES) {
    this.#stage = stage;
    this.#stores = stores;
  }

  /** Runs the script of that name; any other name does nothing. */
  async runScript(name: unknown): Promise<void> {
    const script = findDemoScript(name);
    if (!script) return;
    if (this.running) {
      showToast('Demo already running.');
      return;
    }
    this.running = true;
    try {
      this.#stage.closeAllPanels();
      if (script.needsSettings) {
        this.#stage.openSettings();
        await nextFrame();
      }
      await inDemoSandbox(this.#stores, () => runDemoScript(script));
    } finally {
      this.running = false;
    }
  }

  async #hero(): Promise<void> {
    this.#stage.closeAllPanels();
    this.#stage.endTour();
    this.#stage.showTasks();
    await nextFrame();
    showToast('Running demo…');
    for (const name of HERO_SCRIPTS) await runDemoScript(findDemoScript(name)!);
  }

  async runHeroDemo(): Promise<void> {
    if (this.heroRunning || this.running) {
      showToast('Demo already running.');
      return;
    }
    this.heroRunning = this.running = true;
    try {
      await inDemoSandbox(this.#stores, () => this.#hero());
    } finally {
      this.heroRunning = this.running = false;
    }
  }

  async recordHeroDemo(): Promise<void> {
    if (this.recording) {
      showToast('Recording already running.');
      return;
    }
    if (!canRecordDemo()) {
      showToast('Recording is available in the desktop app.');
      return;
    }
    if (this.running) {
      showToast('Demo already running.');
      return;
    }
    this.recording = this.heroRunning = this.running = true;
    try {
      showToast('Recording…');
      await inDemoSandbox(this.#stores, async () => {
        await startDemoRecording('hero');
        await this.#hero();
        const path = await stopDemoRecording();
        showToast(`Saved demo to ${path}`);
      });
    } catch (error) {
      console.warn('Failed to record demo:', error);
      await stopDemoRecordingLeniently();
      showToast('Recording failed — check console output.');
    } finally {
      this.recording = this.heroRunning = this.running = false;
    }
  }
}

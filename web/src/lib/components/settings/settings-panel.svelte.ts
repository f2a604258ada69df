// The settings panel's state and actions: the app's name and version, the data folder, task export,
// import and clearing, the account-deletion box, and the update check, install and restart. The
// blocks draw this state and call these actions; every action catches its own failure and tells
// the user through the panel's `notify` (or `handleError` where a console error goes with it).

import { getAppName, getAppVersion, getDataDir, openPath } from '$lib/services/desktop.service';
import { handleError } from '$lib/services/handle-error';
import { errorMessage, isNativeShell } from '$lib/services/native-bridge';
import { exportUserData, requestRestart } from '$lib/services/settings.service';
import {
  checkForUpdate,
  describeUpdateFailure,
  downloadPercent,
  UPDATES_DESKTOP_ONLY,
  type AvailableUpdate,
  type DownloadEvent
} from '$lib/services/updates.service';
import { authStore } from '$lib/stores/auth.svelte';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import { settingsStore } from '$lib/stores/settings.svelte';
import { syncStatusStore } from '$lib/stores/sync-status.svelte';
import { taskStore } from '$lib/stores/tasks.svelte';
import { isDeleteConfirmed } from './settings-texts';

const LOG = '[SettingsPanel]';

/** `failure` followed by the error's own text when it has one (a list too large to export says its size). */
function withReason(failure: string, error: unknown): string {
  const reason = errorMessage(error);
  return reason ? `${failure} ${reason}` : failure;
}

declare global {
  interface Window {
    /** Shows the metrics summary in the developer block while true. */
    __QUORVEL_DEBUG_METRICS__?: boolean;
  }
}

/** The developer block exists in development and test builds only. */
export const DEVELOPER_TOOLS: boolean = import.meta.env.DEV || import.meta.env.MODE === 'test';

export type Notify = (toast: { message: string }) => void;

export class UpdateFlow {
  busy = $state(false);
  update = $state<AvailableUpdate | null>(null);
  downloaded = $state(0);
  total = $state<number | null>(null);
  installed = $state(false);
  status = $state<string | null>(null);

  constructor(
    private readonly notify: Notify,
    private readonly check: () => Promise<AvailableUpdate | null> = checkForUpdate
  ) {}

  readonly buttonLabel = $derived(
    this.busy ? 'Working…' : this.installed ? 'Update ready' : this.update ? 'Install update' : 'Check for updates'
  );

  #say(message: string): void {
    this.status = message;
    this.notify({ message });
  }

  #fail(error: unknown, log: string): void {
    console.error(log, error);
    const { status, toast } = describeUpdateFailure(error);
    this.status = status;
    this.notify({ message: toast });
  }

  /** The one updates button: installs a found update, else checks. */
  run(): Promise<void> {
    if (!isNativeShell()) {
      this.notify({ message: UPDATES_DESKTOP_ONLY });
      return Promise.resolve();
    }
    return this.update ? this.install() : this.checkNow();
  }

  async checkNow(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.update = null;
    this.downloaded = 0;
    this.total = null;
    this.installed = false;
    this.status = null;
    try {
      const found = await this.check();
      if (!found) {
        this.status = 'You are on the latest version.';
        this.notify({ message: 'Quorvel is up to date.' });
      } else {
        this.update = found;
        this.#say(`Update ${found.version} available.`);
      }
    } catch (error) {
      this.#fail(error, `${LOG} update check failed`);
    } finally {
      this.busy = false;
    }
  }

  #progress = (event: DownloadEvent): void => {
    if (event.event === 'Started') {
      this.total = typeof event.data.contentLength === 'number' ? event.data.contentLength : null;
      this.status = 'Downloading update…';
    } else if (event.event === 'Progress') {
      this.downloaded += typeof event.data.chunkLength === 'number' ? event.data.chunkLength : 0;
      const percent = downloadPercent(this.downloaded, this.total);
      this.status = percent === null ? 'Downloading update…' : `Downloading update… ${percent}%`;
    } else {
      this.status = 'Installing update…';
    }
  };

  async install(): Promise<void> {
    const update = this.update;
    if (!update || this.busy) return;
    this.busy = true;
    this.downloaded = 0;
    this.status = `Installing update ${update.version}…`;
    try {
      await update.install(this.#progress);
      this.installed = true;
      this.#say('Update installed. Restart Quorvel to finish.');
    } catch (error) {
      this.#fail(error, `${LOG} update install failed`);
    } finally {
      this.busy = false;
    }
  }

  async restart(): Promise<void> {
    if (!isNativeShell()) return;
    try {
      await requestRestart();
    } catch (error) {
      console.warn(`${LOG} restart request failed`, error);
      this.notify({ message: 'Please restart Quorvel manually to finish updating.' });
    }
  }
}

export class SettingsPanelController {
  appName = $state('Quorvel');
  appVersion = $state<string | null>(null);
  dataDir = $state<string | null>(null);
  openingDataDir = $state(false);
  confirmClear = $state(false);
  deleteBoxOpen = $state(false);
  deleteText = $state('');
  deleting = $state(false);
  readonly updates: UpdateFlow;

  constructor(private readonly notify: Notify) {
    this.updates = new UpdateFlow(notify);
  }

  readonly deleteEnabled = $derived(isDeleteConfirmed(this.deleteText) && !this.deleting);

  /** Reads the app's name and version once, in the shell only. */
  async readAppMetadata(): Promise<void> {
    if (!isNativeShell()) return;
    try {
      const [version, name] = await Promise.all([getAppVersion(), getAppName()]);
      this.appVersion = version;
      if (name) this.appName = name;
    } catch (error) {
      console.error('Failed to read app metadata:', error);
    }
  }

  async exportAllData(): Promise<void> {
    try {
      const path = await exportUserData({
        exportedAt: new Date().toISOString(),
        tasks: taskStore.getSnapshot(),
        scribbles: scribbleStore.current,
        settings: settingsStore.current
      });
      this.notify({ message: `Export saved to ${path}` });
    } catch (error) {
      console.error(`${LOG} user data export failed`, error);
      this.notify({ message: 'Failed to export data.' });
    }
  }

  async openDataFolder(): Promise<void> {
    if (!isNativeShell()) {
      this.notify({ message: 'Data folder is available in the desktop app.' });
      return;
    }
    if (this.openingDataDir) return;
    this.openingDataDir = true;
    try {
      const dir = await getDataDir();
      if (!dir) {
        this.notify({ message: 'Could not locate the data folder.' });
        return;
      }
      this.dataDir = dir;
      await openPath(dir);
    } catch (error) {
      console.warn(`${LOG} failed to open data folder`, error);
      this.notify({ message: 'Could not open data folder.' });
    } finally {
      this.openingDataDir = false;
    }
  }

  async copyDataFolderPath(): Promise<void> {
    if (!this.dataDir) {
      this.notify({ message: 'Open the data folder first to reveal its path.' });
      return;
    }
    try {
      await navigator.clipboard.writeText(this.dataDir);
      this.notify({ message: 'Data folder path copied.' });
    } catch (error) {
      console.warn(`${LOG} failed to copy data folder path`, error);
      this.notify({ message: 'Could not copy path.' });
    }
  }

  async exportTasks(): Promise<void> {
    try {
      const path = await taskStore.exportTasks();
      this.notify({ message: `Tasks exported to ${path}` });
    } catch (error) {
      handleError(error, { log: `${LOG} task export failed`, toast: withReason('Failed to export tasks.', error) });
    }
  }

  async importTasks(): Promise<void> {
    if (!window.confirm('Import tasks from tasks.json? Existing tasks will be replaced.')) return;
    try {
      await taskStore.importTasks();
      await taskStore.refreshTasks();
      this.notify({ message: 'Tasks imported successfully.' });
    } catch (error) {
      handleError(error, { log: `${LOG} task import failed`, toast: withReason('Failed to import tasks.', error) });
    }
  }

  /** Clears every task; asks first unless there is nothing to lose or the user already said yes. */
  async clearAllTasks(confirmed = false): Promise<void> {
    const totalTasks = taskStore.getSnapshot().length;
    console.info(`${LOG} clearAllTasks clicked`, { totalTasks });
    if (totalTasks > 0 && !confirmed) {
      this.confirmClear = true;
      return;
    }
    this.confirmClear = false;
    try {
      console.info(`${LOG} invoking clearAllTasks`);
      const result = await taskStore.clearAllTasks();
      console.info(`${LOG} clearAllTasks resolved`, result);
      await taskStore.refreshTasks();
      await syncStatusStore.refresh();
      this.notify({
        message: result.remoteCleared
          ? 'All tasks cleared everywhere.'
          : 'Local tasks cleared. Remote sync will retry when your account is available.'
      });
    } catch (error) {
      handleError(error, { log: `${LOG} clearAllTasks failed`, toast: 'Failed to clear tasks.' });
      await syncStatusStore.refresh();
    }
  }

  cancelClear(): void {
    this.confirmClear = false;
    console.info(`${LOG} clearAllTasks cancelled by user`);
  }

  openDeleteBox(): void {
    this.deleteText = '';
    this.deleteBoxOpen = true;
  }

  cancelDelete(): void {
    if (this.deleting) return;
    this.deleteBoxOpen = false;
    this.deleteText = '';
  }

  async confirmDelete(): Promise<void> {
    if (!this.deleteEnabled) return;
    this.deleting = true;
    try {
      await authStore.deleteAccount();
      this.notify({ message: "Account deleted. You're now working offline only." });
      this.deleteBoxOpen = false;
      this.deleteText = '';
    } catch (error) {
      console.error(`${LOG} deleteAccount failed`, error);
      this.notify({ message: 'Failed to delete account. Please try again shortly.' });
    } finally {
      this.deleting = false;
    }
  }
}

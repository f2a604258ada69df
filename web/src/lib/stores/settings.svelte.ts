// The page's settings record: loaded once from `settings.json`, drawn on the document root, saved
// on every change, the reminder cadence told to the native core only when it changed, and, while a
// user is signed in, kept in step with the account's hosted copy. Nothing runs at import: the main
// page calls `start`.
//
// States: not loaded (the defaults are drawn, nothing is saved or pushed) → loaded, at the end of
// the first load whether it worked or not; every record published after that is saved.
//
// Hosted copy: a local change is never undone by the hosted one. Every record this page pushed is
// remembered until its echo comes back, so the echoes of a quick run of changes (which may arrive
// after later changes were made) are recognised and ignored, and the run ends at its last value.
// Only a push that lands while the row's subscription stays live can echo: one sent before (at
// sign-in, or while the channel rejoins) is forgotten once it lands, and when the subscription
// stops (the socket dropped) every push that already landed is forgotten, and one still on its way
// is forgotten when it lands, since their echoes are gone with the socket (nothing is replayed).
// Otherwise the page would wait for them forever and ignore every other device. What the row took
// while nobody listened is read once the subscription is live again.

import {
  applySettingsToRoot,
  appliedTheme,
  clampRounded,
  DEFAULT_SETTINGS,
  GLASS_THEME_ENABLED,
  inkPaletteCountOf,
  isAccentName,
  isAllowedTheme,
  isReminderSchedule,
  loadSettingsRecord,
  mergeSettingsDefaults,
  normaliseSettings,
  repeatMinutesToSend,
  type FontFamily,
  type ReminderSchedule,
  type SettingsRecord,
  type SizeName
} from '$lib/models/settings';
import {
  readLaunchAtLogin,
  sendReminderRepeatInterval,
  sendReminderSchedule,
  sendWindowVibrancy,
  writeLaunchAtLogin
} from '$lib/services/settings.service';
import { isNativeShell } from '$lib/services/native-bridge';
import { openStore, type StoreHandle } from '$lib/services/store-adapter';
import * as hostedSettings from '$lib/services/sync/supabase-settings-adapter';
import { authStore, type AuthState } from './auth.svelte';
import { ValueStore, type ReadableValue } from './value-store.svelte';

export type { AccentName, ReminderSchedule, SettingsRecord, SizeName, ThemeName } from '$lib/models/settings';
export { DEFAULT_SETTINGS } from '$lib/models/settings';

export const SETTINGS_FILE = 'settings.json';
const SETTINGS_KEY = 'settings';
// Pushes whose echo never came back are forgotten after this many newer ones.
const REMEMBERED_PUSHES = 64;

/** A record pushed to the hosted row whose echo has not come back yet. */
interface Push {
  text: string;
  /** The subscription's run of liveness it was sent in. */
  epoch: number;
  landed: boolean;
}

export interface HostedSettings {
  fetchRemoteSettings(): Promise<Record<string, unknown> | null>;
  persistRemoteSettings(record: Record<string, unknown>): Promise<void>;
  /** `onLive` hears whether the subscription currently receives the row's changes. */
  subscribeToRemoteSettings(onChange: (payload: Record<string, unknown>) => void, onLive?: (live: boolean) => void): Promise<() => void>;
}

export interface SettingsStoreDeps {
  openStore(fileName: string): Promise<StoreHandle>;
  hosted: HostedSettings;
  auth: ReadableValue<AuthState>;
  glass: boolean;
}

const browserDeps = (): SettingsStoreDeps => ({ openStore, hosted: hostedSettings, auth: authStore, glass: GLASS_THEME_ENABLED });

function documentRoot(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

function localStorageOrNull(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export class SettingsStore {
  readonly #record: ValueStore<SettingsRecord>;
  readonly #deps: SettingsStoreDeps;
  #loaded = false;
  #started: Promise<void> | null = null;
  #sentSchedule: ReminderSchedule = 'single';
  #sentInterval = 1;
  #userId: string | null = null;
  #lastReceived: string | null = null;
  #pushes: Push[] = []; // pushes not yet echoed, oldest first
  #applyingRemote = false;
  #closeSubscription: (() => void) | null = null;
  #subscriptionGeneration = 0;
  #live = false;
  #liveEpoch = 0; // bumped whenever the subscription stops being live
  #catchUpOwed = false;
  #initialSyncRunning = false;
  #rowEvents = 0; // pushes started and changes received, so a slow read cannot undo a newer one

  constructor(deps: SettingsStoreDeps = browserDeps()) {
    this.#deps = deps;
    this.#record = new ValueStore<SettingsRecord>({ ...DEFAULT_SETTINGS });
  }

  get current(): SettingsRecord {
    return this.#record.current;
  }

  /** True once the first load has finished, whether or not it found a record. */
  get loaded(): boolean {
    return this.#loaded;
  }

  subscribe(run: (record: SettingsRecord) => void): () => void {
    return this.#record.subscribe(run);
  }

  /** Draws the defaults, loads the stored record, then follows the account. Runs once. */
  start(): Promise<void> {
    this.#started ??= (async () => {
      this.#draw(this.#record.current);
      await this.#load();
      this.#deps.auth.subscribe((state) => this.#followAuth(state));
    })();
    return this.#started;
  }

  async #load(): Promise<void> {
    try {
      const file = await this.#deps.openStore(SETTINGS_FILE);
      const stored = await file.get(SETTINGS_KEY);
      const record = loadSettingsRecord(stored, this.#deps.glass);
      const launch = await readLaunchAtLogin();
      if (launch !== null) record.launchOnStartup = launch;
      else if (!isNativeShell()) record.launchOnStartup = false;
      // The core keeps the cadence in memory only, so it learns it again on every start.
      this.#sendCadence(record, { always: true });
      this.#publish(record);
    } catch (error) {
      console.error('Failed to load settings:', error);
      const defaults = normaliseSettings({ ...DEFAULT_SETTINGS }, this.#deps.glass);
      this.#sendCadence(defaults, { always: true });
      this.#publish(defaults);
    }
    this.#loaded = true;
    if (this.#userId) this.#startRemote();
  }

  // Draws a record on the page and, when the glass theme is possible, the window's vibrancy.
  #draw(record: SettingsRecord): void {
    const root = documentRoot();
    if (root) applySettingsToRoot(record, root, localStorageOrNull(), this.#deps.glass);
    if (isNativeShell()) {
      const glassOn = this.#deps.glass && appliedTheme(record.theme, this.#deps.glass) === 'glass';
      sendWindowVibrancy(glassOn).catch((error) => console.warn('Failed to set window vibrancy:', error));
    }
  }

  #sendCadence(record: SettingsRecord, { always }: { always: boolean }): void {
    const schedule = record.reminderSchedule;
    if ((always || schedule !== this.#sentSchedule) && isReminderSchedule(schedule)) {
      this.#sentSchedule = schedule;
      sendReminderSchedule(schedule).catch((error) => console.error('Failed to sync reminder schedule:', error));
    }
    // Compared as sent, so a stored -3 after a sent 0 is no change.
    const minutes = repeatMinutesToSend(record.reminderRepeatIntervalMinutes);
    if (always || minutes !== this.#sentInterval) {
      this.#sentInterval = minutes;
      sendReminderRepeatInterval(minutes).catch((error) => console.error('Failed to sync reminder repeat interval:', error));
    }
  }

  #publish(record: SettingsRecord): void {
    this.#record.set(record);
    this.#draw(record);
    if (this.#loaded) {
      void this.#save(record);
      this.#push(record);
    }
    this.#sendCadence(record, { always: false });
  }

  async #save(record: SettingsRecord): Promise<void> {
    try {
      const file = await this.#deps.openStore(SETTINGS_FILE);
      await file.set(SETTINGS_KEY, record);
      await file.save();
    } catch (error) {
      console.error('Failed to persist settings:', error);
    }
  }

  #push(record: SettingsRecord): void {
    if (!this.#userId || this.#applyingRemote) return;
    this.#sendPush(record).catch((error) => console.warn('Failed to persist user settings to Supabase:', error));
  }

  // Sends a record to the hosted row, remembering it until its echo comes back.
  async #sendPush(record: SettingsRecord): Promise<void> {
    const text = JSON.stringify(mergeSettingsDefaults(record, this.#deps.glass));
    const canEcho = this.#live;
    const push: Push = { text, epoch: this.#liveEpoch, landed: false };
    this.#rowEvents += 1;
    this.#pushes.push(push);
    if (this.#pushes.length > REMEMBERED_PUSHES) this.#pushes.shift();
    try {
      await this.#deps.hosted.persistRemoteSettings(record);
    } catch (error) {
      // A push that failed sends no echo; forgetting it lets other devices' changes through again.
      this.#forgetPush(push);
      this.#catchUpWhenQuiet();
      throw error;
    }
    push.landed = true;
    if (!canEcho || push.epoch !== this.#liveEpoch) {
      this.#forgetPush(push);
      this.#catchUpOwed = true;
      this.#catchUpWhenQuiet();
    }
  }

  #forgetPush(push: Push): void {
    this.#pushes = this.#pushes.filter((held) => held !== push);
  }

  // The subscription stopped: echoes of what already landed went with it.
  #liveLost(): void {
    this.#liveEpoch += 1;
    this.#pushes = this.#pushes.filter((held) => !held.landed);
    this.#catchUpOwed = true;
  }

  #patch(changes: Partial<SettingsRecord>): void {
    this.#publish({ ...this.#record.current, ...changes });
  }

  // ---- following the account ----

  #followAuth(state: AuthState): void {
    const id = state.status === 'authenticated' ? (state.session?.user?.id ?? null) : null;
    if (id === this.#userId) return;
    this.#userId = id;
    if (id === null) {
      this.#subscriptionGeneration += 1;
      this.#closeSubscription?.();
      this.#closeSubscription = null;
      this.#pushes = [];
      this.#lastReceived = null;
      this.#live = false;
      this.#catchUpOwed = false;
      return;
    }
    if (this.#loaded) this.#startRemote();
  }

  #startRemote(): void {
    void this.#initialRemoteSync();
    void this.#subscribeRemote();
  }

  // A catch-up owed meanwhile waits for its end: the sync itself reads the row, and always pushes
  // after reading it, so the catch-up would only read the same row again beside it.
  async #initialRemoteSync(): Promise<void> {
    this.#initialSyncRunning = true;
    try {
      const payload = await this.#deps.hosted.fetchRemoteSettings();
      if (payload) {
        const record = normaliseSettings(mergeSettingsDefaults(payload, this.#deps.glass), this.#deps.glass);
        this.#publish(record);
        await this.#save(record);
        return;
      }
      await this.#sendPush(this.#record.current);
      await this.#subscribeRemote();
    } catch (error) {
      console.warn('Failed to sync settings with Supabase:', error);
    } finally {
      this.#initialSyncRunning = false;
      this.#catchUpWhenQuiet();
    }
  }

  async #subscribeRemote(): Promise<void> {
    const generation = ++this.#subscriptionGeneration;
    if (this.#live) this.#liveLost();
    this.#live = false;
    const onLive = (live: boolean) => {
      if (generation !== this.#subscriptionGeneration || live === this.#live) return;
      this.#live = live;
      if (!live) return this.#liveLost();
      this.#catchUpOwed = true;
      this.#catchUpWhenQuiet();
    };
    try {
      const close = await this.#deps.hosted.subscribeToRemoteSettings((payload) => this.#receive(payload), onLive);
      if (generation !== this.#subscriptionGeneration) {
        close();
        return;
      }
      this.#closeSubscription?.();
      this.#closeSubscription = close;
    } catch (error) {
      console.error('Failed to subscribe to remote settings changes:', error);
    }
  }

  // Reads the row once nothing of this page's is in flight (the first sync after signing in
  // included) and the subscription is live: changes made elsewhere while this page was not
  // listening arrive no other way.
  #catchUpWhenQuiet(): void {
    if (!this.#catchUpOwed || !this.#live || this.#pushes.length > 0 || this.#initialSyncRunning) return;
    this.#catchUpOwed = false;
    const generation = this.#subscriptionGeneration;
    const events = this.#rowEvents;
    this.#deps.hosted
      .fetchRemoteSettings()
      .then((payload) => {
        if (!payload || generation !== this.#subscriptionGeneration || events !== this.#rowEvents) return;
        const record = normaliseSettings(mergeSettingsDefaults(payload, this.#deps.glass), this.#deps.glass);
        if (JSON.stringify(record) !== JSON.stringify(this.#record.current)) this.#receive(payload);
      })
      .catch((error) => console.warn('Failed to sync settings with Supabase:', error));
  }

  /** A record the hosted row now holds: an echo of this page's own push is ignored. */
  #receive(payload: Record<string, unknown>): void {
    this.#rowEvents += 1;
    const record = normaliseSettings(mergeSettingsDefaults(payload, this.#deps.glass), this.#deps.glass);
    const text = JSON.stringify(record);
    const echoed = this.#pushes.find((push) => push.text === text);
    if (echoed) {
      this.#forgetPush(echoed);
      this.#catchUpWhenQuiet();
      return;
    }
    if (text === this.#lastReceived) return;
    // Row changes arrive in the order they were made. A change from another device that arrives
    // while this page still waits for its own pushes' echoes was made before those pushes, so the
    // row will end at this page's newest record: applying it would revert a local change.
    if (this.#pushes.length > 0) return;
    this.#applyingRemote = true;
    try {
      this.#lastReceived = text;
      this.#publish(record);
    } finally {
      this.#applyingRemote = false;
    }
    void this.#save(record);
  }

  // ---- setters ----

  /** Switches launch at login in the shell first; on a refusal the key stays and the error is rethrown. */
  async setLaunchOnStartup(value: boolean): Promise<void> {
    try {
      await writeLaunchAtLogin(value);
    } catch (error) {
      console.error('Failed to update launch on startup:', error);
      throw error;
    }
    this.#patch({ launchOnStartup: value });
  }

  setHideCompletedTasks(value: boolean): void {
    this.#patch({ hideCompletedTasks: value });
  }

  setTheme(value: string): void {
    if (isAllowedTheme(value, this.#deps.glass)) this.#patch({ theme: value });
  }

  setFontSize(value: SizeName): void {
    this.#patch({ fontSize: value });
  }

  setFontFamily(value: FontFamily): void {
    this.#patch({ fontFamily: value });
  }

  setUiScale(value: SizeName): void {
    this.#patch({ uiScale: value });
  }

  setCompactMode(value: boolean): void {
    this.#patch({ compactMode: value });
  }

  setShowTimeline(value: boolean): void {
    this.#patch({ showTimeline: value });
  }

  setShowDueMeta(value: boolean): void {
    this.#patch({ showDueMeta: value });
  }

  setAccentColor(value: string): void {
    if (isAccentName(value)) this.#patch({ accentColor: value });
  }

  setReminderSchedule(value: string): void {
    if (isReminderSchedule(value)) this.#patch({ reminderSchedule: value });
  }

  setReminderRepeatInterval(minutes: number): void {
    if (Number.isFinite(minutes)) this.#patch({ reminderRepeatIntervalMinutes: clampRounded(minutes, 0, 30) });
  }

  setKeepRemindingPastDue(value: boolean): void {
    this.#patch({ keepRemindingPastDue: value });
  }

  setEnableReminderPulse(value: boolean): void {
    this.#patch({ enableReminderPulse: value });
  }

  setInkPaletteCount(count: number): void {
    this.#patch({ inkPaletteCount: inkPaletteCountOf(count) });
  }
}

export const settingsStore = new SettingsStore();

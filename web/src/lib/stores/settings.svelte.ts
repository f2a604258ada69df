// The page's settings record as the task store and the task cards read it. This build holds the
// defaults in memory and applies the setters' value rules; it does not yet load or save
// `settings.json`, apply the record to the document or tell the native core anything.

import { ValueStore } from './value-store.svelte';

export type ThemeName = 'light' | 'dark' | 'paper' | 'fog' | 'sunrise' | 'midnight' | 'glass';
export type AccentName = 'system' | 'ink' | 'emerald' | 'amber' | 'violet' | 'slate' | 'rose' | 'teal';
export type ReminderSchedule = 'off' | 'single' | 'tight' | 'focused' | 'full';
export type SizeName = 'small' | 'medium' | 'large';

export interface SettingsRecord {
  launchOnStartup: boolean;
  hideCompletedTasks: boolean;
  theme: ThemeName;
  fontSize: SizeName;
  fontFamily: 'sans' | 'mono';
  uiScale: SizeName;
  compactMode: boolean;
  showTimeline: boolean;
  showDueMeta: boolean;
  accentColor: AccentName;
  keepRemindingPastDue: boolean;
  reminderSchedule: ReminderSchedule;
  reminderRepeatIntervalMinutes: number;
  enableReminderPulse: boolean;
  inkPaletteCount: number;
  schemaVersion: number;
}

export const DEFAULT_SETTINGS: Readonly<SettingsRecord> = Object.freeze({
  launchOnStartup: false,
  hideCompletedTasks: false,
  theme: 'dark',
  fontSize: 'medium',
  fontFamily: 'sans',
  uiScale: 'medium',
  compactMode: false,
  showTimeline: true,
  showDueMeta: true,
  accentColor: 'system',
  keepRemindingPastDue: true,
  reminderSchedule: 'single',
  reminderRepeatIntervalMinutes: 1,
  enableReminderPulse: true,
  inkPaletteCount: 4,
  schemaVersion: 5
});

// The glass theme exists only in builds made with it switched on; this build has it off.
const THEMES: readonly ThemeName[] = ['light', 'dark', 'paper', 'fog', 'sunrise', 'midnight'];
const ACCENTS: readonly AccentName[] = ['system', 'ink', 'emerald', 'amber', 'violet', 'slate', 'rose', 'teal'];
const SCHEDULES: readonly ReminderSchedule[] = ['off', 'single', 'tight', 'focused', 'full'];

function clampRounded(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, Math.round(value)));
}

class SettingsStore {
  readonly #record = new ValueStore<SettingsRecord>({ ...DEFAULT_SETTINGS });

  get current(): SettingsRecord {
    return this.#record.current;
  }

  subscribe(run: (record: SettingsRecord) => void): () => void {
    return this.#record.subscribe(run);
  }

  #patch(changes: Partial<SettingsRecord>): void {
    this.#record.set({ ...this.#record.current, ...changes });
  }

  async setLaunchOnStartup(value: boolean): Promise<void> {
    this.#patch({ launchOnStartup: value });
  }

  setHideCompletedTasks(value: boolean): void {
    this.#patch({ hideCompletedTasks: value });
  }

  setTheme(value: string): void {
    if ((THEMES as readonly string[]).includes(value)) this.#patch({ theme: value as ThemeName });
  }

  setFontSize(value: SizeName): void {
    this.#patch({ fontSize: value });
  }

  setFontFamily(value: 'sans' | 'mono'): void {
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
    if ((ACCENTS as readonly string[]).includes(value)) this.#patch({ accentColor: value as AccentName });
  }

  setReminderSchedule(value: string): void {
    if ((SCHEDULES as readonly string[]).includes(value)) this.#patch({ reminderSchedule: value as ReminderSchedule });
  }

  setReminderRepeatInterval(minutes: number): void {
    this.#patch({ reminderRepeatIntervalMinutes: clampRounded(minutes, 0, 30) });
  }

  setKeepRemindingPastDue(value: boolean): void {
    this.#patch({ keepRemindingPastDue: value });
  }

  setEnableReminderPulse(value: boolean): void {
    this.#patch({ enableReminderPulse: value });
  }

  setInkPaletteCount(count: number): void {
    this.#patch({ inkPaletteCount: Number.isFinite(count) ? clampRounded(count, 4, 8) : 4 });
  }
}

export const settingsStore = new SettingsStore();

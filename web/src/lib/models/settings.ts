// The page's settings record: its keys and defaults, the value lists, how a stored or received
// record is brought to the current layout (`migrateStoredSettings`, `mergeSettingsDefaults`,
// `normaliseSettings`), and how a record is drawn on the document root. Pure functions only: the
// store in $lib/stores/settings.svelte decides when they run and what is sent where.

export type ThemeName = 'light' | 'dark' | 'paper' | 'fog' | 'sunrise' | 'midnight' | 'glass';
export type AccentName = 'system' | 'ink' | 'emerald' | 'amber' | 'violet' | 'slate' | 'rose' | 'teal';
export type ReminderSchedule = 'off' | 'single' | 'tight' | 'focused' | 'full';
export type SizeName = 'small' | 'medium' | 'large';
export type FontFamily = 'sans' | 'mono';

export interface SettingsRecord {
  launchOnStartup: boolean;
  hideCompletedTasks: boolean;
  theme: ThemeName;
  fontSize: SizeName;
  fontFamily: FontFamily;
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
  /** Keys a stored or received record carries beyond these stay in it, after the listed ones. */
  [extra: string]: unknown;
}

export const SETTINGS_SCHEMA_VERSION = 5;

// Key order matters: records are compared as JSON texts.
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
  schemaVersion: SETTINGS_SCHEMA_VERSION
});

/** True when the page was built with `PUBLIC_ENABLE_GLASS` set to exactly "true". */
export const GLASS_THEME_ENABLED: boolean = import.meta.env.PUBLIC_ENABLE_GLASS === 'true';

const BASE_THEMES: readonly ThemeName[] = ['light', 'dark', 'paper', 'fog', 'sunrise', 'midnight'];
export const ACCENTS: readonly AccentName[] = ['system', 'ink', 'emerald', 'amber', 'violet', 'slate', 'rose', 'teal'];
export const MAX_REPEAT_INTERVAL_MINUTES = 30;

/** The themes a record may hold in this build. */
export function allowedThemes(glass = GLASS_THEME_ENABLED): readonly ThemeName[] {
  return glass ? [...BASE_THEMES, 'glass'] : BASE_THEMES;
}

export function isAllowedTheme(value: unknown, glass = GLASS_THEME_ENABLED): value is ThemeName {
  return typeof value === 'string' && (allowedThemes(glass) as readonly string[]).includes(value);
}

export function isAccentName(value: unknown): value is AccentName {
  return typeof value === 'string' && (ACCENTS as readonly string[]).includes(value);
}

export interface ScheduleChoice {
  value: ReminderSchedule;
  shortLabel: string;
  label: string;
  description: string;
}

export const REMINDER_SCHEDULES: readonly ScheduleChoice[] = [
  { value: 'off', shortLabel: 'Off', label: 'No reminders', description: 'Disable desktop notifications for all tasks.' },
  { value: 'single', shortLabel: 'Gentle', label: 'Gentle (15 minutes before)', description: 'One reminder shortly before the due time.' },
  {
    value: 'tight',
    shortLabel: 'Standard',
    label: 'Standard (5 minutes & due)',
    description: 'Two reminders: five minutes before and at the due time.'
  },
  { value: 'focused', shortLabel: 'Focused', label: 'Focused (10, 5 & due)', description: 'Three reminders leading into the due moment.' },
  {
    value: 'full',
    shortLabel: 'Persistent',
    label: 'Persistent (15, 10, 5 & due)',
    description: 'A rolling series of reminders for time-critical tasks.'
  }
];

export function isReminderSchedule(value: unknown): value is ReminderSchedule {
  return REMINDER_SCHEDULES.some((choice) => choice.value === value);
}

/** Rounds to the nearest whole number and clamps into [low, high]. */
export function clampRounded(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, Math.round(value)));
}

/** The repeat interval the native core is told: whole minutes in 0..30. */
export function repeatMinutesToSend(value: number): number {
  return Number.isFinite(value) ? clampRounded(value, 0, MAX_REPEAT_INTERVAL_MINUTES) : DEFAULT_SETTINGS.reminderRepeatIntervalMinutes;
}

export function inkPaletteCountOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? clampRounded(value, 4, 8) : 4;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The defaults overlaid by the keys of `stored`; the schema version is always the current one. */
export function mergeSettingsDefaults(stored?: unknown, glass = GLASS_THEME_ENABLED): SettingsRecord {
  const source = isPlainObject(stored) ? stored : {};
  return {
    ...DEFAULT_SETTINGS,
    ...source,
    schemaVersion: SETTINGS_SCHEMA_VERSION,
    theme: isAllowedTheme(source.theme, glass) ? source.theme : 'dark'
  };
}

// A stored value of the wrong type is as unusable as one outside the allowed list: both take the
// default, so nothing downstream ever sees a record whose keys do not have their declared types.
const BOOLEAN_KEYS = [
  'launchOnStartup',
  'hideCompletedTasks',
  'compactMode',
  'showTimeline',
  'showDueMeta',
  'keepRemindingPastDue',
  'enableReminderPulse'
] as const;
const SIZES: readonly string[] = ['small', 'medium', 'large'];

/**
 * Brings every key into its allowed values. Returns `record` itself when nothing changes, else a
 * changed copy. A repeat interval below 0 is left to the clamp applied when it is sent.
 */
export function normaliseSettings(record: SettingsRecord, glass = GLASS_THEME_ENABLED): SettingsRecord {
  const changes: Partial<SettingsRecord> = {};
  if (!isAllowedTheme(record.theme, glass)) changes.theme = 'dark';
  if (!isReminderSchedule(record.reminderSchedule)) changes.reminderSchedule = 'off';
  const interval = record.reminderRepeatIntervalMinutes;
  if (typeof interval !== 'number' || Number.isNaN(interval)) {
    changes.reminderRepeatIntervalMinutes = DEFAULT_SETTINGS.reminderRepeatIntervalMinutes;
  } else if (interval > MAX_REPEAT_INTERVAL_MINUTES) {
    changes.reminderRepeatIntervalMinutes = MAX_REPEAT_INTERVAL_MINUTES;
  }
  const inks = inkPaletteCountOf(record.inkPaletteCount);
  if (inks !== record.inkPaletteCount) changes.inkPaletteCount = inks;
  if (!isAccentName(record.accentColor)) changes.accentColor = DEFAULT_SETTINGS.accentColor;
  for (const key of ['fontSize', 'uiScale'] as const) {
    if (!SIZES.includes(record[key] as string)) changes[key] = DEFAULT_SETTINGS[key];
  }
  if (record.fontFamily !== 'sans' && record.fontFamily !== 'mono') changes.fontFamily = DEFAULT_SETTINGS.fontFamily;
  for (const key of BOOLEAN_KEYS) {
    if (typeof record[key] !== 'boolean') changes[key] = DEFAULT_SETTINGS[key];
  }
  return Object.keys(changes).length === 0 ? record : { ...record, ...changes };
}

/**
 * The record a stored value loads as, before launch at login is read and before normalising:
 * records older than version 2 had no "no repeats" choice, so an interval of 0 or less there meant
 * the default of one minute.
 */
export function migrateStoredSettings(stored: unknown, glass = GLASS_THEME_ENABLED): SettingsRecord {
  const version = isPlainObject(stored) && typeof stored.schemaVersion === 'number' ? stored.schemaVersion : 1;
  const record = mergeSettingsDefaults(stored, glass);
  if (version < 2 && typeof record.reminderRepeatIntervalMinutes === 'number' && record.reminderRepeatIntervalMinutes <= 0) {
    record.reminderRepeatIntervalMinutes = 1;
  }
  return record;
}

/** The full load rule short of the shell's launch-at-login answer. */
export function loadSettingsRecord(stored: unknown, glass = GLASS_THEME_ENABLED): SettingsRecord {
  return normaliseSettings(migrateStoredSettings(stored, glass), glass);
}

export interface AccentColours {
  base: string;
  hover: string;
}

export const ACCENT_COLOURS: Readonly<Record<Exclude<AccentName, 'system'>, AccentColours>> = Object.freeze({
  ink: { base: '#0D6EFD', hover: '#0B5ED7' },
  emerald: { base: '#2EBA7B', hover: '#27996A' },
  amber: { base: '#F59F0B', hover: '#D98706' },
  violet: { base: '#7C4DFF', hover: '#6B3DE6' },
  slate: { base: '#4C6FFF', hover: '#3F5AD6' },
  rose: { base: '#FB7185', hover: '#E11D48' },
  teal: { base: '#14B8A6', hover: '#0D9488' }
});

/** `system` is emerald on the dark theme and ink on every other; an unknown name takes ink. */
export function resolveAccent(accent: string, theme: string): { name: keyof typeof ACCENT_COLOURS; colours: AccentColours } {
  const wanted = accent === 'system' ? (theme === 'dark' ? 'emerald' : 'ink') : accent;
  const name = Object.hasOwn(ACCENT_COLOURS, wanted) ? (wanted as keyof typeof ACCENT_COLOURS) : 'ink';
  return { name, colours: ACCENT_COLOURS[name] };
}

/** The theme drawn for a record: glass while the glass theme is off draws dark. */
export function appliedTheme(theme: string, glass = GLASS_THEME_ENABLED): string {
  return theme === 'glass' && !glass ? 'dark' : theme;
}

export const THEME_STORAGE_KEY = 'quorvel-theme';
export const UI_SCALE_STORAGE_KEY = 'quorvel-ui-scale';

/**
 * Draws a record on the document root (the theme, sizes, density and accent) and keeps the theme
 * and scale for the early start-up script. Storage failures are warnings; the root is drawn anyway.
 */
export function applySettingsToRoot(record: SettingsRecord, root: HTMLElement, storage: Storage | null, glass = GLASS_THEME_ENABLED): void {
  const theme = appliedTheme(record.theme, glass);
  root.setAttribute('data-theme', theme);
  try {
    storage?.setItem(THEME_STORAGE_KEY, theme);
  } catch (error) {
    console.warn('Failed to persist theme preference:', error);
  }
  root.setAttribute('data-font-size', String(record.fontSize));
  root.setAttribute('data-font-family', String(record.fontFamily));
  root.setAttribute('data-scale', String(record.uiScale));
  try {
    storage?.setItem(UI_SCALE_STORAGE_KEY, String(record.uiScale));
  } catch (error) {
    console.warn('Failed to persist ui scale preference:', error);
  }
  root.setAttribute('data-density', record.compactMode ? 'compact' : 'comfortable');
  const { name, colours } = resolveAccent(record.accentColor, record.theme);
  root.style.setProperty('--accent-color', colours.base);
  root.style.setProperty('--accent-hover', colours.hover);
  root.style.setProperty('--due-color-upcoming', colours.base);
  root.style.setProperty('--due-color-completed', colours.base);
  root.setAttribute('data-accent', String(record.accentColor));
  root.setAttribute('data-accent-resolved', name);
}

// The window's geometry record and the plain rules around it: the size presets and their
// matching, physical-to-logical conversion, reading a stored record, and bringing a restored
// geometry back onto a monitor. No I/O here; the window-state store does the window calls.

export type PresetName = 'note' | 'standard' | 'large';

/** Sizes and positions in logical pixels; further stored fields are kept and written back. */
export interface WindowState {
  width: number | null;
  height: number | null;
  x: number | null;
  y: number | null;
  maximized: boolean;
  preset: PresetName | null;
  [extra: string]: unknown;
}

export interface WindowPreset {
  name: PresetName;
  label: string;
  width: number;
  height: number;
}

/** In the order they are tried when a size is matched. */
export const WINDOW_PRESETS: readonly WindowPreset[] = [
  { name: 'note', label: 'Note', width: 400, height: 530 },
  { name: 'standard', label: 'Standard', width: 520, height: 680 },
  { name: 'large', label: 'Large', width: 700, height: 900 }
];

export const PRESET_TOLERANCE = 8; // logical pixels, inclusive, on each side
export const WRITE_DELAY_MS = 250;
/** The smallest inner size the window may take (the host configuration's minimum). */
export const MIN_WINDOW_SIZE = { width: 400, height: 400 } as const;
/** How much of a window must lie on a monitor for the user to find and grab it. */
export const MIN_VISIBLE = { width: 48, height: 32 } as const;

export function initialWindowState(): WindowState {
  return { width: null, height: null, x: null, y: null, maximized: false, preset: null };
}

export function isPresetName(name: unknown): name is PresetName {
  return WINDOW_PRESETS.some((preset) => preset.name === name);
}

export function presetByName(name: unknown): WindowPreset | undefined {
  return WINDOW_PRESETS.find((preset) => preset.name === name);
}

export function matchWindowPreset(width: number, height: number): PresetName | null {
  const found = WINDOW_PRESETS.find(
    (preset) => Math.abs(preset.width - width) <= PRESET_TOLERANCE && Math.abs(preset.height - height) <= PRESET_TOLERANCE
  );
  return found?.name ?? null;
}

/** Physical pixels to logical ones; a scale that is not a positive number counts as 1. */
export function toLogical(value: number, scale: number): number {
  return value / (Number.isFinite(scale) && scale > 0 ? scale : 1);
}

/** A stored value read as a record: the initial record overlaid with its fields; null when it is no object. */
export function readStoredState(value: unknown): WindowState | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  return { ...initialWindowState(), ...stored, maximized: Boolean(stored.maximized) } as WindowState;
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export interface Area {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * Logical areas of the monitors the shell reports (each with a physical `size`, `position` and
 * its `scaleFactor`); entries that do not have that shape are skipped.
 */
export function monitorAreas(reported: unknown): Area[] {
  if (!Array.isArray(reported)) return [];
  const areas: Area[] = [];
  for (const entry of reported) {
    const monitor = entry as { size?: { width?: unknown; height?: unknown }; position?: { x?: unknown; y?: unknown }; scaleFactor?: unknown };
    const { width, height } = monitor?.size ?? {};
    const { x, y } = monitor?.position ?? {};
    if (!isNumber(width) || !isNumber(height) || !isNumber(x) || !isNumber(y) || width <= 0 || height <= 0) continue;
    const scale = isNumber(monitor.scaleFactor) ? monitor.scaleFactor : 1;
    areas.push({ x: toLogical(x, scale), y: toLogical(y, scale), width: toLogical(width, scale), height: toLogical(height, scale) });
  }
  return areas;
}

function overlaps(window: Area, monitor: Area): boolean {
  const width = Math.min(window.x + window.width, monitor.x + monitor.width) - Math.max(window.x, monitor.x);
  const height = Math.min(window.y + window.height, monitor.y + monitor.height) - Math.max(window.y, monitor.y);
  return width >= Math.min(MIN_VISIBLE.width, window.width) && height >= Math.min(MIN_VISIBLE.height, window.height);
}

export interface RestorePlan {
  size: { width: number; height: number } | null;
  position: { x: number; y: number } | null;
  /** Whether the stored geometry had to be changed to be usable. */
  corrected: boolean;
}

/**
 * What to apply for a stored record that is not maximised. A record without a usable size gets
 * the minimum size; a position that would leave the window on no monitor (when the monitors are
 * known) is replaced by the minimum size centred on the home monitor (the first area). A record
 * without a usable position keeps the window where the shell placed it.
 */
export function planRestore(record: WindowState, monitors: readonly Area[]): RestorePlan {
  const sizeOk = isNumber(record.width) && isNumber(record.height) && record.width > 0 && record.height > 0;
  let size = sizeOk ? { width: record.width!, height: record.height! } : { ...MIN_WINDOW_SIZE };
  let corrected = !sizeOk;
  let position = isNumber(record.x) && isNumber(record.y) ? { x: record.x, y: record.y } : null;
  if (position && monitors.length > 0 && !monitors.some((monitor) => overlaps({ ...position!, ...size }, monitor))) {
    const home = monitors[0];
    size = { ...MIN_WINDOW_SIZE };
    position = {
      x: Math.round(home.x + Math.max(0, (home.width - size.width) / 2)),
      y: Math.round(home.y + Math.max(0, (home.height - size.height) / 2))
    };
    corrected = true;
  }
  return { size, position, corrected };
}

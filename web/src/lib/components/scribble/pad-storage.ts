// The pad's two local-storage values: the tip flag and the text scale. A storage that fails to
// read or write leaves the defaults (tip not seen, scale 1) and is otherwise ignored.

export const TIP_SEEN_KEY = 'scribble.tip.seen';
export const FONT_SCALE_KEY = 'scribble.font.scale';
export const MIN_FONT_SCALE = 0.85;
export const MAX_FONT_SCALE = 1.45;

export function clampScale(scale: number): number {
  return Math.min(MAX_FONT_SCALE, Math.max(MIN_FONT_SCALE, scale));
}

/** One size step (+0.05 or -0.05), rounded to two decimals and kept in range. */
export function stepScale(scale: number, direction: 1 | -1): number {
  return clampScale(Math.round((scale + direction * 0.05) * 100) / 100);
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readFontScale(): number {
  try {
    const text = storage()?.getItem(FONT_SCALE_KEY);
    if (text === null || text === undefined || text.trim() === '') return 1;
    const value = Number(text);
    return Number.isFinite(value) ? clampScale(value) : 1;
  } catch {
    return 1;
  }
}

export function writeFontScale(scale: number): void {
  try {
    storage()?.setItem(FONT_SCALE_KEY, String(scale));
  } catch {
    // The scale still applies for this session.
  }
}

export function readTipSeen(): boolean {
  try {
    return storage()?.getItem(TIP_SEEN_KEY) === 'true';
  } catch {
    return false;
  }
}

export function writeTipSeen(): void {
  try {
    storage()?.setItem(TIP_SEEN_KEY, 'true');
  } catch {
    // Shown again next time; nothing else depends on it.
  }
}

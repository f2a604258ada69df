// How this platform names the keys of a shortcut, for every text that names one. The page's
// command shortcuts take the Command key on macOS and the Control key elsewhere
// (`isCommandPressed`), so their texts name that key, never both and never the other one.

export type ShortcutKey = 'Cmd' | 'Shift' | 'Enter' | (string & {});

/** The platform name the web view reports ("" outside a browser). */
export function platformName(): string {
  return typeof navigator === 'undefined' ? '' : navigator.platform || navigator.userAgent;
}

export function isMacPlatform(platform: string = platformName()): boolean {
  return /mac/i.test(platform);
}

/**
 * A shortcut in words: "Ctrl + K" elsewhere, "Cmd + K" on macOS; `compact` leaves out the blanks
 * ("Ctrl+Enter"), for tooltips and hints within a sentence.
 */
export function shortcutText(keys: readonly ShortcutKey[], { compact = false, platform = platformName() } = {}): string {
  const command = isMacPlatform(platform) ? 'Cmd' : 'Ctrl';
  return keys.map((key) => (key === 'Cmd' ? command : key)).join(compact ? '+' : ' + ');
}

const MAC_SYMBOLS: Record<string, string> = { Cmd: '⌘', Shift: '⇧', Enter: '↵' };

/** A shortcut on a small key badge: "⌘⇧K" on macOS, "Ctrl+Shift+K" elsewhere (Enter is "↵" on both). */
export function shortcutSymbols(keys: readonly ShortcutKey[], platform: string = platformName()): string {
  if (isMacPlatform(platform)) return keys.map((key) => MAC_SYMBOLS[key] ?? key).join('');
  return keys.map((key) => (key === 'Cmd' ? 'Ctrl' : key === 'Enter' ? '↵' : key)).join('+');
}

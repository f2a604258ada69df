// How this platform names the keys of a shortcut. The page's command shortcuts take the Command
// key on macOS and the Control key elsewhere (`isCommandPressed`); a badge that draws the keys as
// symbols must draw that key, since a Command symbol means nothing on a keyboard without one.

export type ShortcutKey = 'Cmd' | 'Shift' | 'Enter' | (string & {});

/** The platform name the web view reports ("" outside a browser). */
export function platformName(): string {
  return typeof navigator === 'undefined' ? '' : navigator.platform || navigator.userAgent;
}

export function isMacPlatform(platform: string = platformName()): boolean {
  return /mac/i.test(platform);
}

const MAC_SYMBOLS: Record<string, string> = { Cmd: '⌘', Shift: '⇧', Enter: '↵' };

/** A shortcut on a small key badge: "⌘⇧K" on macOS, "Ctrl+Shift+K" elsewhere (Enter is "↵" on both). */
export function shortcutSymbols(keys: readonly ShortcutKey[], platform: string = platformName()): string {
  if (isMacPlatform(platform)) return keys.map((key) => MAC_SYMBOLS[key] ?? key).join('');
  return keys.map((key) => (key === 'Cmd' ? 'Ctrl' : key === 'Enter' ? '↵' : key)).join('+');
}

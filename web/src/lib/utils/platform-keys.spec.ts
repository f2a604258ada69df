import { describe, expect, it } from 'vitest';
import { shortcutSymbols, type ShortcutKey } from './platform-keys';

describe('shortcut badges', () => {
  // [keys, platform, on a badge]
  it.each<[ShortcutKey[], string, string]>([
    [['Cmd', 'K'], 'Linux x86_64', 'Ctrl+K'],
    [['Cmd', 'K'], 'MacIntel', '⌘K'],
    [['Cmd', 'Enter'], 'Linux x86_64', 'Ctrl+↵'],
    [['Cmd', 'Enter'], 'MacIntel', '⌘↵'],
    [['Cmd', 'Shift', 'K'], 'Win32', 'Ctrl+Shift+K'],
    [['Cmd', 'Shift', 'K'], 'macOS', '⌘⇧K'],
    [['T'], 'MacIntel', 'T']
  ])('%j on %s', (keys, platform, symbols) => {
    expect(shortcutSymbols(keys, platform)).toBe(symbols);
  });
});

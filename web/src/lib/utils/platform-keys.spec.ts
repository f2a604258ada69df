import { describe, expect, it } from 'vitest';
import { shortcutSymbols, shortcutText, type ShortcutKey } from './platform-keys';

describe('shortcut texts', () => {
  // [keys, platform, in words, compact, on a badge]
  it.each<[ShortcutKey[], string, string, string, string]>([
    [['Cmd', 'K'], 'Linux x86_64', 'Ctrl + K', 'Ctrl+K', 'Ctrl+K'],
    [['Cmd', 'K'], 'MacIntel', 'Cmd + K', 'Cmd+K', '⌘K'],
    [['Cmd', 'Enter'], 'Linux x86_64', 'Ctrl + Enter', 'Ctrl+Enter', 'Ctrl+↵'],
    [['Cmd', 'Enter'], 'MacIntel', 'Cmd + Enter', 'Cmd+Enter', '⌘↵'],
    [['Cmd', 'Shift', 'K'], 'Win32', 'Ctrl + Shift + K', 'Ctrl+Shift+K', 'Ctrl+Shift+K'],
    [['Cmd', 'Shift', 'K'], 'macOS', 'Cmd + Shift + K', 'Cmd+Shift+K', '⌘⇧K'],
    [['T'], 'MacIntel', 'T', 'T', 'T']
  ])('%j on %s', (keys, platform, words, compact, symbols) => {
    expect([shortcutText(keys, { platform }), shortcutText(keys, { platform, compact: true }), shortcutSymbols(keys, platform)]).toEqual([
      words,
      compact,
      symbols
    ]);
  });
});

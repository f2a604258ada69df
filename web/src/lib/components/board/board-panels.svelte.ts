// Which of the main page's panels and sheets is open: settings, sign-in, the account menu, the
// completion history, the keyboard shortcuts and the command palette. The page's other covers
// (the quick-capture card, the welcome card, the offline notice, the notes' pages sheet) belong to
// their own controllers.

export class BoardPanels {
  settingsOpen = $state(false);
  signInOpen = $state(false);
  accountMenuOpen = $state(false);
  historyOpen = $state(false);
  shortcutsOpen = $state(false);
  paletteOpen = $state(false);

  /** Whether any of these panels is open. */
  get anyOpen(): boolean {
    return this.settingsOpen || this.signInOpen || this.accountMenuOpen || this.historyOpen || this.shortcutsOpen || this.paletteOpen;
  }

  closeAccount(): void {
    this.signInOpen = false;
    this.accountMenuOpen = false;
  }

  closeAll(): void {
    this.closeAccount();
    this.settingsOpen = false;
    this.historyOpen = false;
    this.shortcutsOpen = false;
    this.paletteOpen = false;
  }
}

// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { BoardController } from './board-controller.svelte';

let fake: FakeShell | undefined;
afterEach(() => fake?.remove());

describe('the settings panel quick-capture switch', () => {
  it('shows what the native side answers, not what was asked', async () => {
    fake = installFakeShell({
      set_quick_capture_enabled_command: () => ({ enabled: true, display_label: 'Ctrl + Shift + Space' })
    });
    const board = new BoardController();
    await board.quickCapture.toggle(false);
    expect(fake.calls).toEqual([{ cmd: 'set_quick_capture_enabled_command', args: { enabled: false } }]);
    expect(board.quickCapture.enabled).toBe(true);
    expect(board.quickCapture.label).toBe('Ctrl + Shift + Space');
    expect(board.quickCapture.toggleBusy).toBe(false);
  });

  it('keeps the old state when the native side refuses', async () => {
    fake = installFakeShell({ set_quick_capture_enabled_command: () => Promise.reject('failed to register the shortcut: taken') });
    const board = new BoardController();
    await board.quickCapture.toggle(false);
    expect(board.quickCapture.enabled).toBe(true);
    expect(board.quickCapture.toggleBusy).toBe(false);
  });

  it('outside the desktop app the switch simply follows', async () => {
    const board = new BoardController();
    await board.quickCapture.toggle(false);
    expect(board.quickCapture.enabled).toBe(false);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { onToast } from '$lib/services/toast';
import { SettingsPanelController } from './settings-panel.svelte';

let fake: FakeShell | undefined;
afterEach(() => {
  fake?.remove();
  vi.restoreAllMocks();
});

describe('export and import of tasks.json', () => {
  const tooLarge =
    'failed to serialize tasks: the export would take 140.2 MiB, more than the 128 MiB an import reads; tasks.json was not written';

  it.each([
    ['export', 'export_tasks_command', tooLarge, `Failed to export tasks. ${tooLarge}`],
    ['export', 'export_tasks_command', '', 'Failed to export tasks.'],
    [
      'import',
      'import_tasks_command',
      'failed to read import file: the file is larger than 134217728 bytes',
      'Failed to import tasks. failed to read import file: the file is larger than 134217728 bytes'
    ]
  ])('a refused %s tells the user why (%s)', async (action, command, reason, toast) => {
    fake = installFakeShell({
      [command]: () => {
        throw reason;
      }
    });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const toasts: string[] = [];
    const stop = onToast((message) => toasts.push(message));
    const panel = new SettingsPanelController(({ message }) => toasts.push(message));
    await (action === 'export' ? panel.exportTasks() : panel.importTasks());
    stop();
    expect(toasts).toEqual([toast]);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { scribbleStore } from '$lib/stores/scribble.svelte';
import { SettingsPanelController } from './settings-panel.svelte';

let fake: FakeShell | undefined;
afterEach(() => fake?.remove());

describe('export all data', () => {
  it('sends the tasks, the notes workspace and the settings in one snapshot', async () => {
    let snapshot: Record<string, unknown> | undefined;
    fake = installFakeShell({
      export_user_data_command: (args) => {
        snapshot = (args as { snapshot: Record<string, unknown> }).snapshot;
        return '/data/quorvel-export-2026-12-17.json';
      }
    });
    const toasts: string[] = [];
    await new SettingsPanelController(({ message }) => toasts.push(message)).exportAllData();

    expect(toasts).toEqual(['Export saved to /data/quorvel-export-2026-12-17.json']);
    expect(Object.keys(snapshot ?? {})).toEqual(['exportedAt', 'tasks', 'scribbles', 'settings']);
    expect(snapshot?.scribbles).toEqual(scribbleStore.current);
    expect((snapshot?.scribbles as { pages: { id: string }[] }).pages.map((page) => page.id)).toContain('inbox');
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import type { AvailableUpdate, DownloadEvent } from '$lib/services/updates.service';
import { describeUpdateFailure } from '$lib/services/updates.service';
import { UpdateFlow } from './settings-panel.svelte';

let fake: FakeShell | undefined;
afterEach(() => fake?.remove());

function flow(check: () => Promise<AvailableUpdate | null>) {
  fake = installFakeShell();
  const toasts: string[] = [];
  return { updates: new UpdateFlow(({ message }) => toasts.push(message), check), toasts };
}

const offering = (events: DownloadEvent[], fail?: unknown): AvailableUpdate => ({
  version: '0.7.0',
  async install(onEvent) {
    for (const event of events) onEvent(event);
    if (fail !== undefined) throw fail;
  }
});

describe('updater failure wording', () => {
  it.each<[unknown, string]>([
    [new Error('Object Not Found'), 'No update feed found yet. Updates have not been published for this build.'],
    ['HTTP 404 from the feed', 'No update feed found yet. Updates have not been published for this build.'],
    ['plugin:updater|check not allowed. Command not found', 'No update feed found yet. Updates have not been published for this build.'],
    ['updater.check not allowed by capability', 'Updates are disabled for this build (missing updater permissions).'],
    [{ message: 'no updater endpoints configured' }, 'Updates are not configured for this build yet.'],
    [new Error('  Timeout while fetching the manifest '), 'Could not reach the update server. Check your connection and try again.'],
    ['signature does not verify', 'Unable to check for updates right now.'],
    [{ code: 7 }, 'Unable to check for updates right now.']
  ])('%o', (error, status) => {
    expect(describeUpdateFailure(error).status).toBe(status);
  });
});

describe('check, install and restart', () => {
  it('says when this is the newest version', async () => {
    const { updates, toasts } = flow(async () => null);
    await updates.run();
    expect(updates.status).toBe('You are on the latest version.');
    expect(toasts).toEqual(['Quorvel is up to date.']);
    expect(updates.buttonLabel).toBe('Check for updates');
  });

  it('caps progress at 100% and ends ready to restart', async () => {
    const seen: (string | null)[] = [];
    const events: DownloadEvent[] = [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 500 } },
      { event: 'Progress', data: { chunkLength: 1000 } }
    ];
    const { updates, toasts } = flow(async () => ({
      version: '0.7.0',
      install: async (onEvent) => {
        for (const event of events) {
          onEvent(event);
          seen.push(updates.status);
        }
      }
    }));
    await updates.run();
    expect(updates.buttonLabel).toBe('Install update');
    await updates.run();
    expect(seen).toEqual(['Downloading update…', 'Downloading update… 50%', 'Downloading update… 100%']);
    expect(updates.installed).toBe(true);
    expect(updates.buttonLabel).toBe('Update ready');
    expect(toasts).toEqual(['Update 0.7.0 available.', 'Update installed. Restart Quorvel to finish.']);
  });

  it('without a length shows no percentage', async () => {
    const { updates } = flow(async () => offering([{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 10 } }], 'download cut off'));
    await updates.checkNow();
    await updates.install();
    expect(updates.status).toBe('Unable to check for updates right now.');
    expect(updates.installed).toBe(false);
    expect(updates.busy).toBe(false);
  });

  it('a failed restart asks the user to restart', async () => {
    const { updates, toasts } = flow(async () => null);
    fake!.handle({ request_restart_command: () => Promise.reject('failed to restart: spawn failed') });
    await updates.restart();
    expect(toasts).toEqual(['Please restart Quorvel manually to finish updating.']);
  });

  it('outside the desktop app nothing is checked', async () => {
    let checked = false;
    const { updates, toasts } = flow(async () => ((checked = true), null));
    fake!.remove();
    await updates.run();
    expect(checked).toBe(false);
    expect(toasts).toEqual(['Updates are only available in the desktop app.']);
  });
});

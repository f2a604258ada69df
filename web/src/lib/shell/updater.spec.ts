// @vitest-environment jsdom
import { afterEach, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from './fake-shell';
import { check, UPDATER_DOWNLOAD_EVENT, type DownloadEvent } from './updater';

let fake: FakeShell | undefined;

afterEach(() => fake?.remove());

it('reports the progress of its own download only, and releases the update', async () => {
  fake = installFakeShell({
    'plugin:updater|check': () => ({ rid: 7, version: '0.7.0', currentVersion: '0.6.15' }),
    'plugin:updater|download_and_install': () => {
      fake?.emit(UPDATER_DOWNLOAD_EVENT, { rid: 7, event: 'Started', data: { contentLength: 10 } });
      fake?.emit(UPDATER_DOWNLOAD_EVENT, { rid: 8, event: 'Progress', data: { chunkLength: 99 } });
      fake?.emit(UPDATER_DOWNLOAD_EVENT, { rid: 7, event: 'Progress', data: { chunkLength: 10 } });
      fake?.emit(UPDATER_DOWNLOAD_EVENT, { rid: 7, event: 'Finished', data: {} });
      return null;
    },
    'plugin:resources|close': () => null
  });
  const update = await check();
  const seen: DownloadEvent[] = [];
  await update?.downloadAndInstall((event) => seen.push(event));
  fake.emit(UPDATER_DOWNLOAD_EVENT, { rid: 7, event: 'Finished', data: {} });
  await update?.close();

  expect(update?.version).toBe('0.7.0');
  expect(seen).toEqual([
    { event: 'Started', data: { contentLength: 10 } },
    { event: 'Progress', data: { chunkLength: 10 } },
    { event: 'Finished', data: {} }
  ]);
  expect(fake.calls.slice(1).map((call) => [call.cmd, call.args])).toEqual([
    ['plugin:updater|download_and_install', { rid: 7 }],
    ['plugin:resources|close', { rid: 7 }]
  ]);
});

it('gives null when the feed offers nothing newer', async () => {
  fake = installFakeShell({ 'plugin:updater|check': () => null });
  expect(await check()).toBeNull();
});

import { describe, expect, it, vi } from 'vitest';
import { formatSupabaseError, isPermanentFailure, RemoteError } from './supabase-client';
import { isSettingsTableUnavailable } from './supabase-settings-adapter';
import * as scribbles from './supabase-scribble-adapter';
import * as settings from './supabase-settings-adapter';
import * as tasks from './supabase-task-adapter';

describe('error wording', () => {
  it.each([
    [{ code: '23505', message: 'duplicate key', details: 'Key (id) exists', hint: '' }, 'code 23505 — duplicate key — Key (id) exists'],
    [{ message: 'boom', details: null, hint: 'try later' }, 'boom — try later'],
    [{ code: '', message: '  ' }, '{"code":"","message":"  "}']
  ])('%j reads %s', (error, text) => {
    expect(formatSupabaseError(error)).toBe(text);
  });
});

describe('sort order sent to the table', () => {
  it.each([
    [-5, 0],
    [3.6, 4],
    [2147483648, 2147483647],
    [Number.NaN, 0],
    ['7', 0],
    [12, 12]
  ])('%s is written as %s', (value, written) => {
    expect(tasks.toRemoteSortOrder(value)).toBe(written);
  });
});

describe('missing extra columns', () => {
  it.each([
    [{ code: '42703', message: 'x' }, true],
    [{ code: 'PGRST204', message: 'x' }, true],
    [{ message: 'column "ink" of relation "tasks" does not exist' }, true],
    [{ message: 'Could not find the column in the schema cache' }, true],
    [{ code: '23505', message: 'duplicate key' }, false]
  ])('%j → %s', (error, missing) => {
    expect(tasks.isMissingColumnsError(error)).toBe(missing);
  });

  it.each([
    [{ code: '42P01', message: 'relation missing' }, true],
    [{ message: 'relation "user_settings" does not exist' }, true],
    [{ code: '42501', message: 'permission denied' }, false]
  ])('settings table %j unavailable → %s', (error, unavailable) => {
    expect(isSettingsTableUnavailable(error)).toBe(unavailable);
  });
});

describe('refusals that no retry cures', () => {
  it.each([
    [new RemoteError('x', '22P02', 400), true],
    [new RemoteError('x', '23505', 409), true],
    [new RemoteError('x', '42501', 403), true],
    [new RemoteError('x', 'PGRST116', 406), true],
    [new RemoteError('x', '42501', 401), false],
    [new RemoteError('x', null, 408), false],
    [new RemoteError('x', null, 429), false],
    [new RemoteError('x', '57014', 500), false],
    [new RemoteError('x', null, null), false],
    [new RemoteError('x', 'PGRST204', 400), false],
    [new Error('code 22P02'), false]
  ])('%o → %s', (error, permanent) => {
    expect(isPermanentFailure(error)).toBe(permanent);
  });
});

describe('a task broadcast is only a hint', () => {
  const forged = { id: 'f0000000-0000-4000-8000-000000000000', title: 'planted' };
  it.each([
    ['a forged upsert', { change: { type: 'UPSERT', task: forged }, source: 'someone', ts: 'now' }],
    ['a forged delete', { change: { type: 'DELETE', id: forged.id }, source: 'someone' }],
    ['no change at all', { source: 'someone' }],
    ['no payload', null]
  ])('%s makes the page read its rows again and applies nothing', (_name, payload) => {
    expect(tasks.broadcastToChange(payload)).toEqual({ type: 'REFRESH', reason: 'broadcast' });
  });

  it("ignores the page's own broadcast", () => {
    expect(tasks.broadcastToChange({ change: { type: 'REFRESH', reason: 'x' }, source: tasks.pageSourceId })).toBeNull();
  });
});

describe('a build without a backend', () => {
  it.each([
    ['fetchRemoteTasks', () => tasks.fetchRemoteTasks()],
    ['upsertRemoteTask', () => tasks.upsertRemoteTask({} as never)],
    ['deleteRemoteTask', () => tasks.deleteRemoteTask('x')],
    ['updateRemoteSortOrder', () => tasks.updateRemoteSortOrder(['x'])],
    ['clearRemoteTasks', () => tasks.clearRemoteTasks()],
    ['replaceRemoteTasks', () => tasks.replaceRemoteTasks([])],
    ['subscribeToTaskChanges', () => tasks.subscribeToTaskChanges(() => {})],
    ['fetchRemoteScribble', () => scribbles.fetchRemoteScribble()],
    ['persistRemoteScribble', () => scribbles.persistRemoteScribble('', '')],
    ['fetchRemoteSettings', () => settings.fetchRemoteSettings()],
    ['persistRemoteSettings', () => settings.persistRemoteSettings({})]
  ])('%s fails with the unconfigured message', async (_name, call) => {
    await expect(call()).rejects.toThrow('Supabase environment variables are not configured');
  });

  it('sends no broadcast and does not fail', async () => {
    await expect(tasks.broadcastTaskChange({ type: 'REFRESH', reason: 'reset' })).resolves.toBeUndefined();
  });
});

describe('reading a long list a page at a time', () => {
  const rows = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => ({ id: `r${from + i}` }));

  /** A table of `count` rows (more once the first page was read when `growsTo` is given), read in pages of 10. */
  function table(
    count: number,
    options: { counted?: boolean; growsTo?: number; refuseFrom?: number; shiftAt?: number; ignoresRange?: boolean } = {}
  ) {
    const asked: number[] = [];
    let size = count;
    const readPage = async (from: number, to: number) => {
      asked.push(from);
      if (options.refuseFrom !== undefined && from >= options.refuseFrom) {
        return { data: null, error: { code: '57014', message: 'canceling statement' }, status: 500 };
      }
      // A row added at the front once the first page was read moves later rows one place down.
      const shift = options.shiftAt !== undefined && from >= options.shiftAt ? 1 : 0;
      // A backend that ignores the asked rows answers every page with its own first rows.
      if (options.ignoresRange) return { data: rows(0, Math.min(size, 12)), error: null, status: 200 };
      const page = rows(Math.max(0, from - shift), Math.min(size, to + 1 - shift));
      if (from === 0 && options.growsTo) size = options.growsTo;
      return { data: page, error: null, status: 200 };
    };
    const countRows = async () => (options.counted === false ? null : count);
    return { asked, read: () => tasks.readAllPages(readPage, countRows, 10, 4) };
  }

  it.each([
    ['an empty table', 0, {}, 0, 1],
    ['less than a page', 7, {}, 7, 1],
    ['whole pages: the page past the count is read with the others', 30, {}, 30, 4],
    ['pages and a part', 35, {}, 35, 4],
    ['no count from the backend: one page after another', 35, { counted: false }, 35, 4],
    ['rows added after the count: reading goes on until a page is short', 30, { growsTo: 47 }, 47, 5],
    ['a row seen twice as the list moved is kept once', 25, { shiftAt: 10 }, 25, 3],
    ['a backend that ignores the asked rows: reading stops at a page with nothing new', 12, { counted: false, ignoresRange: true }, 12, 2]
  ])('%s', async (_name, count, options, expected, requests) => {
    const { asked, read } = table(count, options);
    const reply = await read();
    expect(reply.error).toBeNull();
    expect(reply.data!.map((row) => row.id)).toEqual(rows(0, expected).map((row) => row.id));
    expect(asked).toHaveLength(requests);
  });

  it('answers with the first refused page', async () => {
    const reply = await table(50, { refuseFrom: 20 }).read();
    expect(reply).toMatchObject({ data: null, error: { code: '57014' }, status: 500 });
  });

  it('asks for the other pages before the first one has come back', async () => {
    const asked: number[] = [];
    let releaseFirst!: () => void;
    const firstBack = new Promise<void>((resolve) => (releaseFirst = resolve));
    const readPage = async (from: number, to: number) => {
      asked.push(from);
      if (from === 0) await firstBack;
      return { data: rows(from, Math.min(25, to + 1)), error: null, status: 200 };
    };
    const reading = tasks.readAllPages(readPage, async () => 25, 10, 4);
    await vi.waitFor(() => expect(asked).toEqual([0, 10, 20]));
    releaseFirst();
    expect((await reading).data).toHaveLength(25);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultWorkspace, serializeWorkspace, type ScribbleWorkspace } from '$lib/models/scribble';
import { createScribbleService, SCRIBBLE_FILE, type ScribbleService } from '$lib/services/scribble.service';
import { MemoryStore, type StoreHandle } from '$lib/services/store-adapter';
import { clearNotice, currentNotices } from '$lib/services/notices';
import { LOCAL_COPY_KEY, LOCAL_COPY_MARKER, SAVE_RETRY_MAX_MS, SAVE_RETRY_MS, ScribbleStore, UNREAD_NOTICE, UNSAVED_NOTICE } from './scribble.svelte';

const NOW = new Date('2026-03-10T09:00:00.000Z');
const EARLIER = '2026-03-01T08:00:00.000Z';

// The page's store files, one memory store per name; `failing` names refuse to be saved.
class Files {
  readonly stores = new Map<string, MemoryStore>();
  readonly failing = new Set<string>();
  open = async (name: string): Promise<StoreHandle> => {
    let store = this.stores.get(name);
    if (!store) this.stores.set(name, (store = new MemoryStore()));
    if (!this.failing.has(name)) return store;
    const held = store;
    return {
      get: (key) => held.get(key),
      set: (key, value) => held.set(key, value),
      setValues: (values) => held.setValues(values),
      delete: (key) => held.delete(key),
      save: () => Promise.reject(new Error('disk full'))
    } satisfies StoreHandle;
  };
  async values(name: string) {
    const store = this.stores.get(name);
    return store ? { content: await store.get('content'), updated_at: await store.get('updated_at') } : undefined;
  }
}

function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (key) => map.get(key) ?? null,
    key: (index) => [...map.keys()][index] ?? null,
    removeItem: (key) => void map.delete(key),
    setItem: (key, value) => void map.set(key, String(value))
  };
}

interface Setup {
  files: Files;
  service: ScribbleService;
  store: ScribbleStore;
  storage: Storage;
  clock: { now: Date };
}

async function setup(stored?: Record<string, unknown>, storageEntries?: Record<string, string> | null): Promise<Setup> {
  const files = new Files();
  const clock = { now: NOW };
  if (stored) {
    const file = (await files.open(SCRIBBLE_FILE)) as MemoryStore;
    for (const [key, value] of Object.entries(stored)) await file.set(key, value);
  }
  const storage = memoryStorage(storageEntries ?? {});
  const service = createScribbleService({ openStore: files.open, now: () => clock.now, configured: () => true });
  const store = new ScribbleStore({ service, storage: () => (storageEntries === null ? null : storage), now: () => clock.now });
  return { files, service, store, storage, clock };
}

const texts = (workspace: ScribbleWorkspace) => workspace.pages.map((page) => [page.id, page.document.lines.map((line) => line.text).join('\n')]);

// Lets the saves started without waiting finish.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// The hosted half is not configured in this build: every remote step warns, as it should.
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  await settle();
  vi.restoreAllMocks();
  for (const notice of currentNotices()) clearNotice(notice.id);
});

describe('loading scribble.json', () => {
  it('writes an empty file back at once as the default workspace', async () => {
    const { files, store } = await setup();
    await store.load();
    expect(texts(store.current)).toEqual([['inbox', '']]);
    const saved = await files.values(SCRIBBLE_FILE);
    expect(JSON.parse(saved!.content as string)).toEqual(store.current);
    expect(saved!.updated_at).toBe(NOW.toISOString());
  });

  it('does not rewrite a workspace already in the current form', async () => {
    const current = serializeWorkspace(defaultWorkspace(EARLIER));
    const { files, store } = await setup({ content: current, updated_at: EARLIER });
    await store.load();
    expect(await files.values(SCRIBBLE_FILE)).toEqual({ content: current, updated_at: EARLIER });
  });

  it.each([
    ['not a workspace (cut off)', '{"version":1,"activePageId":"inbox","pages":[{"id":"in', [['inbox', '{"version":1,"activePageId":"inbox","pages":[{"id":"in']]],
    ['JSON of the wrong shape', '{"pages":"none"}', [['inbox', '{"pages":"none"}']]],
    ['a number', 42, [['inbox', '']]],
    ['a workspace stored as an object', { version: 1, activePageId: 'p', pages: [{ id: 'p', title: 'P', content: 'kept' }] }, [['inbox', ''], ['p', 'kept']]]
  ])('keeps content that is %s aside, logs it, and starts from what it can read', async (_case, content, pages) => {
    const { files, store } = await setup({ content, updated_at: EARLIER });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await store.load();

    expect(texts(store.current)).toEqual(pages);
    const aside = [...files.stores.keys()].filter((name) => name !== SCRIBBLE_FILE);
    expect(aside).toEqual(['scribble-unreadable-20260310-090000-000.json']);
    expect(await files.values(aside[0])).toEqual({ content, updated_at: EARLIER });
    expect(error.mock.calls.map((call) => call[0])).toEqual([
      '[scribbleService] scribble.json did not hold a readable notes workspace; kept it as scribble-unreadable-20260310-090000-000.json and started from what could be read.'
    ]);
    // Written back in the current form only after the copy was kept.
    expect(JSON.parse((await files.values(SCRIBBLE_FILE))!.content as string)).toEqual(store.current);
  });

  it.each([
    ['the file was damaged', '{"version":1,"activePageId":"inbox","pages":[{"id":"in'],
    [
      'one page holds a document of the wrong shape',
      '{"version":1,"activePageId":"p","pages":[{"id":"p","title":"P","document":{"version":"2","lines":[{"id":"l","text":"my plans","ink":null}]}}]}'
    ]
  ])('tells the user where the notes were kept when %s, before anything is written over them', async (_case, content) => {
    const { files, store } = await setup({ content, updated_at: EARLIER });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await store.load();
    const name = 'scribble-unreadable-20260310-090000-000.json';
    expect(await files.values(name)).toEqual({ content, updated_at: EARLIER });
    expect(currentNotices()).toEqual([
      {
        id: 'kept-aside:scribble.json',
        message: `Your notes could not all be read, so the pad shows what could be. The notes as they were stored are kept as ${name} in the data folder.`
      }
    ]);
  });

  it('never writes over unreadable content it could not keep aside', async () => {
    const { files, store } = await setup({ content: '{"broken', updated_at: EARLIER });
    files.failing.add('scribble-unreadable-20260310-090000-000.json');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await store.load();
    store.setText('typed later');
    await settle();

    expect(await files.values(SCRIBBLE_FILE)).toEqual({ content: '{"broken', updated_at: EARLIER });
    expect(store.current.pages[0].document.lines[0].text).toBe('typed later');
    expect(error.mock.calls.map((call) => call[0])).toContain(
      '[scribbleService] scribble.json holds unreadable notes that could not be kept aside; it is not written.'
    );
  });

});

describe('changes made before the notes are read', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => vi.useRealTimers());
  const readable = defaultWorkspace(EARLIER);
  readable.pages[0].document = { version: 2, lines: [{ id: 's', text: 'stored line', ink: null }] };
  const stored = { content: serializeWorkspace(readable), updated_at: EARLIER };
  const savedTexts = async (files: Files) => texts(JSON.parse((await files.values(SCRIBBLE_FILE))!.content as string) as ScribbleWorkspace);

  it('are added to the notes once the load lands', async () => {
    const { files, store } = await setup(stored);
    const loading = store.load();
    store.addLines(['captured while loading'], { position: 'start' });
    await loading;
    await vi.advanceTimersByTimeAsync(0);
    expect(texts(store.current)).toEqual([['inbox', 'captured while loading\nstored line']]);
    expect(await savedTexts(files)).toEqual(texts(store.current));
  });

  it('while the notes cannot be read write nothing over them, are told, and are added once a later try reads them', async () => {
    const { files, service, store } = await setup(stored);
    vi.spyOn(service, 'loadScribble').mockRejectedValueOnce(new Error('store gone'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await store.load();
    expect(error).toHaveBeenCalledWith('Failed to load scribble content:', expect.any(Error));
    expect(currentNotices()).toEqual([
      {
        id: UNREAD_NOTICE,
        message:
          'Your notes could not be read: store gone. Nothing is written over them; what you write now stays in this window and is added to them once they can be read.'
      }
    ]);
    store.setText('typed meanwhile');
    await vi.advanceTimersByTimeAsync(0);
    expect(await files.values(SCRIBBLE_FILE)).toEqual(stored);
    expect(store.unsaved).toBe('store gone');

    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS);
    expect(texts(store.current)).toEqual([['inbox', 'typed meanwhile\nstored line']]);
    expect(await savedTexts(files)).toEqual(texts(store.current));
    expect(store.unsaved).toBeNull();
    expect(currentNotices()).toEqual([]);
  });
});

describe('a save that fails', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());
  const flush = () => vi.advanceTimersByTimeAsync(0);
  const unsavedNotice = 'Your notes are not saved: disk full. They stay in this window and are saved again in a moment.';

  it('is shown until a later try goes through, and the newest workspace is what is tried', async () => {
    const { files, service, store } = await setup({ content: serializeWorkspace(defaultWorkspace(EARLIER)), updated_at: EARLIER });
    await store.load();
    files.failing.add(SCRIBBLE_FILE);
    const saves = vi.spyOn(service, 'saveScribble');
    store.setText('typed while the disk is full');
    await flush();
    expect(store.unsaved).toBe('disk full');
    expect(currentNotices()).toEqual([{ id: UNSAVED_NOTICE, message: unsavedNotice }]);

    store.setText('typed while the disk is full, and more');
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS);
    expect(store.unsaved).toBe('disk full');
    files.failing.delete(SCRIBBLE_FILE);
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS);
    expect(store.unsaved).toBeNull();
    expect(currentNotices()).toEqual([]);
    const last = JSON.parse(saves.mock.calls.at(-1)![0]) as ScribbleWorkspace;
    expect(texts(last)).toEqual([['inbox', 'typed while the disk is full, and more']]);
    const count = saves.mock.calls.length;
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS * 3);
    expect(saves).toHaveBeenCalledTimes(count);
  });

  it('is tried again less and less often while it keeps failing (a file past the size limit fails every time)', async () => {
    const { service, store } = await setup({ content: serializeWorkspace(defaultWorkspace(EARLIER)), updated_at: EARLIER });
    await store.load();
    const tries: number[] = [];
    let clock = 0;
    vi.spyOn(service, 'saveScribble').mockImplementation(async () => {
      tries.push(clock);
      throw new Error('too large');
    });
    store.setText('a very long note');
    // Every pause is a whole number of SAVE_RETRY_MS, so a try is counted at the end of its step.
    while (clock < SAVE_RETRY_MS * 200) {
      clock += SAVE_RETRY_MS;
      await vi.advanceTimersByTimeAsync(SAVE_RETRY_MS);
    }
    const pauses = tries.slice(1).map((at, index) => at - tries[index]);
    expect(pauses.slice(0, 4)).toEqual([1, 2, 4, 8].map((times) => times * SAVE_RETRY_MS));
    expect(Math.max(...pauses)).toBe(SAVE_RETRY_MAX_MS);
  });

  it('when writing back a loaded workspace keeps the workspace instead of an empty one', async () => {
    const older = JSON.stringify({ pages: [{ id: 'inbox', title: 'Inbox', content: 'from an older version' }] });
    const { files, store } = await setup({ content: older, updated_at: EARLIER });
    files.failing.add(SCRIBBLE_FILE);
    await store.load();
    await flush();
    expect(texts(store.current)).toEqual([['inbox', 'from an older version']]);
    expect(store.unsaved).toBe('disk full');
  });
});

describe('the older local copy', () => {
  const copy = JSON.stringify({
    activePageId: 'inbox',
    pages: [
      { id: 'inbox', title: 'Inbox', content: 'from the copy', updatedAt: EARLIER },
      { id: 'demo', title: 'Quick thoughts', content: 'idea', updatedAt: EARLIER }
    ]
  });

  it('replaces a pristine workspace, is saved and retired', async () => {
    const { files, store, storage } = await setup(undefined, { [LOCAL_COPY_KEY]: copy });
    await store.load();
    expect(texts(store.current)).toEqual([['inbox', 'from the copy'], ['demo', 'idea']]);
    expect(JSON.parse((await files.values(SCRIBBLE_FILE))!.content as string)).toEqual(store.current);
    expect(storage.getItem(LOCAL_COPY_KEY)).toBeNull();
    expect(storage.getItem(LOCAL_COPY_MARKER)).toBe('true');
  });

  it('is skipped once imported, and without local storage', async () => {
    const imported = await setup(undefined, { [LOCAL_COPY_KEY]: copy, [LOCAL_COPY_MARKER]: 'true' });
    await imported.store.load();
    expect(texts(imported.store.current)).toEqual([['inbox', '']]);
    const without = await setup(undefined, null);
    await without.store.load();
    expect(texts(without.store.current)).toEqual([['inbox', '']]);
  });

  it('is merged again on the refresh event even after the marker is set', async () => {
    const { store, storage } = await setup({ content: serializeWorkspace(defaultWorkspace(EARLIER)), updated_at: EARLIER }, { [LOCAL_COPY_MARKER]: 'true' });
    await store.load();
    store.setText('mine');
    storage.setItem(LOCAL_COPY_KEY, copy);
    await store.refreshFromLocalCopy();
    // The Inbox edited just now is newer than the copy's; the demo page is added.
    expect(texts(store.current)).toEqual([['inbox', 'mine'], ['demo', 'idea']]);
    expect(storage.getItem(LOCAL_COPY_KEY)).toBeNull();
  });
});

describe('operations', () => {
  async function loaded() {
    const state = await setup({ content: serializeWorkspace(defaultWorkspace(EARLIER)), updated_at: EARLIER });
    await state.store.load();
    state.clock.now = new Date('2026-03-10T10:00:00.000Z');
    return state;
  }
  const later = '2026-03-10T10:00:00.000Z';

  it('saves every change with its time', async () => {
    const { files, store } = await loaded();
    store.setText('hello');
    await settle();
    const saved = await files.values(SCRIBBLE_FILE);
    expect(saved!.updated_at).toBe(later);
    expect(JSON.parse(saved!.content as string)).toEqual(store.current);
  });

  it('adds trimmed lines at the start of the Inbox page', async () => {
    const { store } = await loaded();
    store.setText('existing');
    const added = store.addLines(['two\nwords', '   ', ' one '], { position: 'start', ink: 'ember' });
    expect(added.map((line) => [line.text, line.ink])).toEqual([['two words', 'ember'], ['one', 'ember']]);
    expect(texts(store.current)).toEqual([['inbox', 'two words\none\nexisting']]);
    expect(store.addLines(['', ' \n '])).toEqual([]);
  });

  it('keeps a title when the new one is blank, and still moves the time', async () => {
    const { store } = await loaded();
    store.setPageTitle('inbox', '   ');
    expect(store.current.pages[0]).toMatchObject({ title: 'Inbox', updatedAt: later });
  });

  it('empties the Inbox page instead of deleting it, keeping its first line', async () => {
    const { store } = await loaded();
    store.setText('a\nb');
    const first = store.current.pages[0].document.lines[0].id;
    store.setLineInk(first, 'violet');
    store.deletePage('inbox');
    expect(store.current.pages[0].document.lines).toEqual([{ id: first, text: '', ink: 'violet' }]);
  });

  it('creates pages first, deletes them, and moves the active page back to the Inbox', async () => {
    const { store } = await loaded();
    const { id } = store.createPage({ title: '  Ideas ' });
    const other = store.createPage({ makeActive: false });
    expect(store.current.pages.map((page) => page.title)).toEqual(['Untitled', 'Ideas', 'Inbox']);
    expect(store.current.activePageId).toBe(id);
    store.setActivePage('no such page');
    expect(store.current.activePageId).toBe(id);
    store.deletePage(id);
    expect(store.current.activePageId).toBe('inbox');
    expect(store.current.pages.map((page) => page.id)).toEqual([other.id, 'inbox']);
  });

  it('clear makes the default workspace and saves it', async () => {
    const { files, store } = await loaded();
    store.createPage();
    store.clear();
    await settle();
    expect(texts(store.current)).toEqual([['inbox', '']]);
    expect(JSON.parse((await files.values(SCRIBBLE_FILE))!.content as string)).toEqual(store.current);
  });

  it('does not save changes made while loading', async () => {
    const { files, store } = await setup({ content: serializeWorkspace(defaultWorkspace(EARLIER)), updated_at: EARLIER });
    store.setText('before the load');
    await settle();
    expect((await files.values(SCRIBBLE_FILE))!.updated_at).toBe(EARLIER);
  });
});

describe('the hosted row', () => {
  it('applies a row only when it is newer than the last local write, replacing the workspace whole', async () => {
    const { store } = await setup({ content: serializeWorkspace(defaultWorkspace(EARLIER)), updated_at: EARLIER });
    await store.load();
    const remote = serializeWorkspace({ ...defaultWorkspace(EARLIER), pages: [{ ...defaultWorkspace(EARLIER).pages[0], document: { version: 2, lines: [{ id: 'r', text: 'remote', ink: null }] } }] });
    store.applyRemote({ content: remote, updatedAt: EARLIER });
    expect(texts(store.current)).toEqual([['inbox', '']]);
    store.applyRemote({ content: remote, updatedAt: '2026-03-01T08:00:00.001Z' });
    expect(texts(store.current)).toEqual([['inbox', 'remote']]);
    store.applyRemote(null);
    expect(texts(store.current)).toEqual([['inbox', 'remote']]);
  });

  it('never sends or queues a pristine workspace', async () => {
    const { service } = await setup();
    const warn = vi.mocked(console.warn);
    await service.saveScribble(serializeWorkspace(defaultWorkspace(NOW.toISOString())), NOW.toISOString());
    expect(warn).not.toHaveBeenCalled();
    await service.saveScribble(serializeWorkspace({ ...defaultWorkspace(NOW.toISOString()), activePageId: 'inbox', pages: [{ ...defaultWorkspace(NOW.toISOString()).pages[0], title: 'Notes' }] }));
    expect(warn).toHaveBeenCalledWith('Failed to sync scribble; queuing mutation for retry:', expect.any(Error));
  });
});

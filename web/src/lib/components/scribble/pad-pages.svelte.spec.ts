import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pageText, serializeWorkspace, type ScribbleWorkspace } from '$lib/models/scribble';
import type { ScribbleService } from '$lib/services/scribble.service';
import { ScribbleStore } from '$lib/stores/scribble.svelte';
import { filterPages, isEmptyPage, PadPages } from './pad-pages.svelte';
import { SAVE_PAUSE_MS } from './save-pause';

const NOW = new Date('2026-03-10T09:00:00.000Z');

// A loaded store whose every save is recorded; the pad is the only thing that writes to it.
async function setup() {
  const saves: string[] = [];
  const service = {
    loadScribble: async () => ({ content: '', updatedAt: '1970-01-01T00:00:00.000Z', damaged: false }),
    saveScribble: async (content: string) => void saves.push(content),
    flushScribbleQueue: async () => {},
    getPendingScribbleMutations: async () => [],
    subscribeToScribble: async () => () => {},
    reconcileWithHosted: async () => null,
    accountChanged: () => {},
    onReconciled: () => () => {}
  } as unknown as ScribbleService;
  const store = new ScribbleStore({ service, storage: () => null, now: () => new Date() });
  await store.load();
  const setText = vi.spyOn(store, 'setPageText');
  const pad = new PadPages(store);
  const textOf = (id: string) => pageText(store.current.pages.find((page) => page.id === id)!);
  return { store, pad, saves, setText, textOf };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('the save pause', () => {
  it('writes nothing while typing goes on and the whole text once typing rests 350 ms', async () => {
    const { pad, setText, textOf } = await setup();
    for (const text of ['h', 'he', 'hel', 'hell', 'hello']) {
      pad.setWorkingText(text);
      vi.advanceTimersByTime(SAVE_PAUSE_MS - 1);
    }
    expect(setText).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(setText.mock.calls).toEqual([['inbox', 'hello']]);
    expect(textOf('inbox')).toBe('hello');
  });

  it.each([
    ['the pad going away (a tab switch)', (pad: PadPages) => pad.destroy()],
    ['a flush (the window hidden, the text area left)', (pad: PadPages) => pad.flush()],
    ['a page switch', (pad: PadPages) => pad.switchTo(pad.pages.find((page) => page.id !== 'inbox')!.id)]
  ])('writes the last keystroke at once on %s', async (_name, act) => {
    const { store, pad, setText, textOf } = await setup();
    store.createPage({ title: 'Other', makeActive: false });
    pad.setWorkingText('last keystroke');
    vi.advanceTimersByTime(10);
    act(pad);
    expect(setText.mock.calls).toEqual([['inbox', 'last keystroke']]);
    expect(textOf('inbox')).toBe('last keystroke');
    vi.advanceTimersByTime(SAVE_PAUSE_MS * 2);
    expect(setText).toHaveBeenCalledTimes(1);
  });

  it('drops a held text that was typed back to the stored one', async () => {
    const { pad, setText } = await setup();
    pad.setWorkingText('x');
    pad.setWorkingText('');
    vi.advanceTimersByTime(SAVE_PAUSE_MS);
    pad.flush();
    expect(setText).not.toHaveBeenCalled();
  });

  it('shows the new page text after a switch and keeps the typing of the old page', async () => {
    const { store, pad, textOf } = await setup();
    const other = store.createPage({ title: 'Other', makeActive: false }).id;
    store.setPageText(other, 'other text');
    pad.setWorkingText('inbox text');
    pad.switchTo(other);
    expect(pad.workingText).toBe('other text');
    expect(textOf('inbox')).toBe('inbox text');
  });
});

describe('changes made elsewhere to the shown page', () => {
  const elsewhere = [
    ['a quick capture into the Inbox', (store: ScribbleStore) => void store.addLines(['captured line'], { position: 'start' })],
    [
      'a newer hosted row',
      (store: ScribbleStore) => {
        const workspace = structuredClone(store.current);
        workspace.pages[0].document.lines.unshift({ id: 'remote', text: 'captured line', ink: null });
        store.applyRemote({ content: serializeWorkspace(workspace), updatedAt: '2099-01-01T00:00:00.000Z' });
      }
    ],
    [
      'a restore',
      (store: ScribbleStore) => {
        const workspace = structuredClone(store.current);
        workspace.pages[0].document.lines.unshift({ id: 'restored', text: 'captured line', ink: null });
        store.restoreWorkspace(workspace);
      }
    ]
  ] as const;

  it.each(elsewhere)('%s is taken in, and the next keystroke writes both', async (_name, change) => {
    const { store, pad, textOf } = await setup();
    store.setPageText('inbox', 'older note');
    const mapped: number[] = [];
    pad.onTakeIn = (mapOffset) => mapped.push(mapOffset('older note'.length));
    change(store);
    expect(pad.workingText).toBe('captured line\nolder note');
    expect(mapped).toEqual(['captured line\nolder note'.length]);
    pad.setWorkingText('captured line\nolder note!');
    pad.flush();
    expect(textOf('inbox')).toBe('captured line\nolder note!');
  });

  it.each(elsewhere)('%s while the user types is merged with the typing, which is written after the pause', async (_name, change) => {
    const { store, pad, textOf } = await setup();
    store.setPageText('inbox', 'older note');
    pad.setWorkingText('older note, typed');
    change(store);
    expect(pad.workingText).toBe('captured line\nolder note, typed');
    expect(pad.savePending).toBe(true);
    vi.advanceTimersByTime(SAVE_PAUSE_MS);
    expect(textOf('inbox')).toBe('captured line\nolder note, typed');
  });

  it('a change to another page leaves the typing alone', async () => {
    const { store, pad } = await setup();
    const other = store.createPage({ title: 'Other', makeActive: false }).id;
    pad.setWorkingText('typing');
    store.setPageText(other, 'elsewhere');
    expect(pad.workingText).toBe('typing');
    expect(pad.savePending).toBe(true);
  });
});

describe('typing held when a change elsewhere shows another page', () => {
  // The pad shows "Plans" with typing held by the pause when another device's row arrives.
  async function typingOnPlans() {
    const state = await setup();
    const plans = state.store.createPage({ title: 'Plans' }).id;
    state.store.setPageText(plans, 'my plans');
    state.pad.setWorkingText('my plans, typed');
    return { ...state, plans };
  }
  const rowFrom = (workspace: ScribbleWorkspace) => ({ content: serializeWorkspace(workspace), updatedAt: '2099-01-01T00:00:00.000Z' });

  it.each([
    [
      'the page was removed: it comes back with the typing',
      (workspace: ScribbleWorkspace, plans: string) => ({ ...workspace, pages: workspace.pages.filter((page) => page.id !== plans) }),
      [['Plans', 'my plans, typed'], ['Inbox', '']]
    ],
    [
      'the page was changed too: both changes stay',
      (workspace: ScribbleWorkspace, plans: string) => ({
        ...workspace,
        pages: workspace.pages.map((page) =>
          page.id === plans ? { ...page, document: { version: 2 as const, lines: [{ id: 'theirs', text: 'their line', ink: null }, ...page.document.lines] } } : page
        )
      }),
      [['Plans', 'their line\nmy plans, typed'], ['Inbox', '']]
    ]
  ])('%s', async (_name, change, expected) => {
    const { store, pad, plans } = await typingOnPlans();
    store.applyRemote(rowFrom({ ...change(structuredClone(store.current), plans), activePageId: 'inbox' }));
    expect(pad.shown?.id).toBe('inbox');
    expect(store.current.pages.map((page) => [page.title, pageText(page)])).toEqual(expected);
    vi.advanceTimersByTime(SAVE_PAUSE_MS);
    expect(store.current.pages.map((page) => [page.title, pageText(page)])).toEqual(expected);
  });
});

describe('pages made in the pad', () => {
  it.each([
    ['left untouched is discarded', () => {}, false],
    ['given text stays', (pad: PadPages) => pad.setWorkingText('note'), true],
    ['given another title stays', (pad: PadPages, id: string) => (pad.beginRename(id), (pad.renameText = 'Plans'), pad.commitRename()), true]
  ] as const)('a new page %s when the user leaves it', async (_name, act, kept) => {
    const { store, pad } = await setup();
    const id = pad.create();
    expect(pad.shown.id).toBe(id);
    act(pad, id);
    pad.switchTo('inbox');
    expect(store.current.pages.some((page) => page.id === id)).toBe(kept);
  });

  it('refuses to delete the last page and empties the Inbox instead of removing it', async () => {
    const { store, pad } = await setup();
    expect(pad.remove('inbox')).toBe('last-page');
    const other = store.createPage({ title: 'Other', makeActive: false }).id;
    pad.setWorkingText('keep me');
    expect(pad.remove(other)).toBe('removed');
    expect(store.current.pages.map((page) => page.id)).toEqual(['inbox']);
    expect(pad.workingText).toBe('keep me');
  });

  it('commits a blank rename as "Untitled"', async () => {
    const { store, pad } = await setup();
    const id = pad.create();
    pad.beginRename(id);
    pad.renameText = '   ';
    pad.commitRename();
    expect(store.current.pages.find((page) => page.id === id)!.title).toBe('Untitled');
  });

  it('steps through the pages with wrap-around', async () => {
    const { store, pad } = await setup();
    const a = store.createPage({ title: 'A', makeActive: false }).id; // pages: A, Inbox
    pad.step(1);
    expect(pad.shown.id).toBe(a);
    pad.step(-1);
    expect(pad.shown.id).toBe('inbox');
  });
});

describe('page helpers', () => {
  it.each([
    ['Untitled', ' \u200b\n ', true],
    ['  ', '', true],
    ['Plans', '', false],
    ['Untitled', 'x', false]
  ])('title %j with text %j is empty: %s', (title, text, empty) => {
    expect(isEmptyPage(title, text)).toBe(empty);
  });

  it('filters by title or text ignoring case, with the query untrimmed', () => {
    const rows = [
      { id: 'a', title: 'Groceries', text: 'milk', updatedAt: '' },
      { id: 'b', title: 'Work', text: 'Call MILKMAN ', updatedAt: '' }
    ];
    expect(filterPages(rows, 'MILK').map((row) => row.id)).toEqual(['a', 'b']);
    expect(filterPages(rows, 'milk ').map((row) => row.id)).toEqual([]);
    expect(filterPages(rows, 'gro').map((row) => row.id)).toEqual(['a']);
  });
});

import { describe, expect, it } from 'vitest';
import { defaultWorkspace, INBOX_PAGE_ID, type ScribbleWorkspace } from '$lib/models/scribble';
import { makeTask } from '$lib/models/task.fixtures';
import { paletteKey, searchPalette, type PaletteResult } from './palette-search';

const EPOCH = '2026-01-01T00:00:00.000Z';

function workspace(inbox: string[], other: string[] = []): ScribbleWorkspace {
  const base = defaultWorkspace(EPOCH);
  const lines = (texts: string[]) => texts.map((text, index) => ({ id: `l${index}`, text, ink: null }));
  const page = (id: string, texts: string[]) => ({ id, title: id, createdAt: EPOCH, updatedAt: EPOCH, document: { version: 2 as const, lines: lines(texts) } });
  // The Inbox sits second, so a search that took the first page would fail.
  return { ...base, pages: [page('notes', other), page(INBOX_PAGE_ID, inbox)] };
}

const texts = (results: PaletteResult[]) => results.map((result) => `${result.kind}:${result.text}`);

describe('searchPalette', () => {
  it.each<[string, string, string[], string[], string[]]>([
    ['any case, tasks before Inbox lines', 'MILK', ['Buy milk', 'Call mum'], ['milk and eggs', 'bread'], ['task:Buy milk', 'scribble:milk and eggs']],
    ['a trimmed query', '  mum ', ['Buy milk', 'Call mum'], [], ['task:Call mum']],
    ['blank Inbox lines never', '', [], ['', '   ', 'kept'], ['scribble:kept']],
    ['nothing for no match', 'zebra', ['Buy milk'], ['milk'], []],
    ['lines of other pages never', 'plan', [], [], []]
  ])('matches %s', (_name, query, titles, inbox, expected) => {
    const tasks = titles.map((title) => makeTask(title));
    expect(texts(searchPalette(query, tasks, workspace(inbox, ['plan the week'])))).toEqual(expected);
  });

  it('offers the first eight matching tasks in list order, then at most four Inbox lines', () => {
    const tasks = Array.from({ length: 12 }, (_, index) => makeTask(`report ${index + 1}`));
    const inbox = Array.from({ length: 6 }, (_, index) => `report line ${index + 1}`);
    const results = searchPalette('report', tasks, workspace(inbox));
    expect(texts(results)).toEqual([
      ...Array.from({ length: 8 }, (_, index) => `task:report ${index + 1}`),
      ...Array.from({ length: 4 }, (_, index) => `scribble:report line ${index + 1}`)
    ]);
    expect(results[0].id).toBe(tasks[0].id);
    expect(results.slice(8).map((result) => result.id)).toEqual(['scribble-current-0', 'scribble-current-1', 'scribble-current-2', 'scribble-current-3']);
  });

  it('numbers Inbox results by their place among the results, not among the lines', () => {
    const results = searchPalette('eggs', [], workspace(['bread', 'eggs', 'milk', 'more eggs']));
    expect(results.map((result) => result.id)).toEqual(['scribble-current-0', 'scribble-current-1']);
  });

  it('finds nothing in the Inbox when the workspace has none', () => {
    expect(searchPalette('', [], { version: 2, activePageId: 'x', pages: [] })).toEqual([]);
  });
});

describe('paletteKey', () => {
  const three: PaletteResult[] = ['a', 'b', 'c'].map((id) => ({ kind: 'task', id, text: id }));
  it.each<[string, number, PaletteResult[], ReturnType<typeof paletteKey>]>([
    ['Escape', 1, three, { type: 'close' }],
    ['ArrowDown', 0, three, { type: 'move', index: 1 }],
    ['ArrowDown', 2, three, { type: 'move', index: 2 }],
    ['ArrowDown', 0, [], { type: 'move', index: 0 }],
    ['ArrowUp', 0, three, { type: 'move', index: 0 }],
    ['ArrowUp', 2, three, { type: 'move', index: 1 }],
    ['Enter', 1, three, { type: 'choose', result: three[1] }],
    ['Enter', 0, [], null],
    ['Enter', 5, three, null],
    ['n', 0, three, null]
  ])('%s at %i', (key, active, results, expected) => {
    expect(paletteKey(key, active, results)).toEqual(expected);
  });
});

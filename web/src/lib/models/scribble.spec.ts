import { describe, expect, it } from 'vitest';
import {
  applyTextToDocument,
  defaultWorkspace,
  ensureInboxPage,
  isDamagedWorkspaceText,
  mergeWorkspaces,
  parseLineDocument,
  parsePagesCopy,
  parseWorkspace,
  serializeWorkspace,
  type ScribblePage,
  type ScribbleWorkspace
} from './scribble';

const NOW = '2026-03-10T09:00:00.000Z';
const EARLIER = '2026-03-01T08:00:00.000Z';

const texts = (page: ScribblePage) => page.document.lines.map((line) => line.text);
const shape = (workspace: ScribbleWorkspace) => ({
  activePageId: workspace.activePageId,
  pages: workspace.pages.map((page) => ({ id: page.id, title: page.title, lines: texts(page), createdAt: page.createdAt, updatedAt: page.updatedAt }))
});
const page = (id: string, lines: string[], updatedAt = EARLIER, title = id): ScribblePage => ({
  id,
  title,
  document: { version: 2, lines: lines.map((text, index) => ({ id: `${id}-${index}`, text, ink: null })) },
  createdAt: EARLIER,
  updatedAt
});
const workspace = (pages: ScribblePage[], activePageId = pages[0].id): ScribbleWorkspace => ({ version: 1, activePageId, pages });

describe('parseWorkspace: every older form becomes the workspace', () => {
  const inbox = (lines: string[]) => ({ activePageId: 'inbox', pages: [{ id: 'inbox', title: 'Inbox', lines, createdAt: NOW, updatedAt: NOW }] });
  it.each([
    ['an empty text: the default workspace', '', inbox(['']), true],
    ['plain text of two lines: the Inbox page', 'milk\r\neggs', inbox(['milk', 'eggs']), true],
    ['a bare line document (the oldest form)', JSON.stringify({ version: 2, lines: [{ id: 'l1', text: 'call Sam', ink: 'ember' }] }), inbox(['call Sam']), true],
    ['JSON that is no workspace stays as the Inbox text', '{"hello":1}', inbox(['{"hello":1}']), true],
    [
      'the current form with version 1 is not rewritten',
      JSON.stringify({ version: 1, activePageId: 'p', pages: [{ id: 'p', title: 'Plans', document: { version: 2, lines: [{ id: 'a', text: 'x', ink: null }] }, createdAt: EARLIER, updatedAt: EARLIER }] }),
      { activePageId: 'p', pages: [{ id: 'p', title: 'Plans', lines: ['x'], createdAt: EARLIER, updatedAt: EARLIER }] },
      false
    ],
    [
      'without a version it is rewritten; bodies as text, as `doc`, or as `content`',
      JSON.stringify({
        activePageId: 'gone',
        pages: [
          { id: ' a ', title: '  ', document: 'one\ntwo', createdAt: 'not a date' },
          { id: 'b', title: 'B', doc: { version: 2, lines: [] }, createdAt: '2026-03-01T09:00:00+01:00', updatedAt: 'bad' },
          { id: 'c', title: 'C', content: 'plain' },
          { id: '   ', title: 'dropped' },
          'not a page'
        ]
      }),
      {
        activePageId: 'a',
        pages: [
          { id: 'a', title: 'Untitled', lines: ['one', 'two'], createdAt: NOW, updatedAt: NOW },
          { id: 'b', title: 'B', lines: [''], createdAt: EARLIER, updatedAt: EARLIER },
          { id: 'c', title: 'C', lines: ['plain'], createdAt: NOW, updatedAt: NOW }
        ]
      },
      true
    ],
    [
      'the older local copy: plain-text pages with one time each',
      JSON.stringify({ activePageId: 'b', pages: [{ id: '', title: '', content: 'a\nb', updatedAt: EARLIER }, { id: '', title: 'T', content: 'c' }] }),
      {
        activePageId: '',
        pages: [
          { id: '', title: 'Untitled', lines: ['a', 'b'], createdAt: EARLIER, updatedAt: EARLIER },
          { id: '', title: 'T', lines: ['c'], createdAt: NOW, updatedAt: NOW }
        ]
      },
      true
    ]
  ])('%s', (_case, text, expected, migrated) => {
    const parsed = parseWorkspace(text, NOW);
    expect(shape(parsed.workspace)).toEqual(expected);
    expect(parsed.migrated).toBe(migrated);
  });

  it('keeps line ids and valid inks of a stored document, and drops unknown inks', () => {
    const doc = parseLineDocument(JSON.stringify({ version: 5, lines: [{ id: 'l1', text: 'a', ink: ' ember ' }, { id: ' ', text: 3, ink: 'teal' }] }));
    expect(doc.lines[0]).toEqual({ id: 'l1', text: 'a', ink: 'ember' });
    expect(doc.lines[1]).toMatchObject({ text: '', ink: null });
    expect(doc.lines[1].id).not.toBe(' ');
    expect(doc.version).toBe(2);
  });

  it('writes back what it reads, keys in their fixed order', () => {
    const text = serializeWorkspace(workspace([page('inbox', ['a', 'b'])], 'inbox'));
    expect(text.startsWith('{"version":1,"activePageId":"inbox","pages":[{"id":"inbox","title":"inbox","document":{"version":2,"lines":[{"id":"inbox-0","text":"a","ink":null}')).toBe(true);
    expect(parseWorkspace(text, NOW)).toEqual({ workspace: JSON.parse(text), migrated: false });
  });
});

describe('the document follows text edits by position', () => {
  it('keeps ids and inks of the lines still there and drops the rest', () => {
    const doc = { version: 2 as const, lines: [{ id: 'a', text: 'x', ink: 'ember' as const }, { id: 'b', text: 'y', ink: null }, { id: 'c', text: 'z', ink: 'sky' as const }] };
    const next = applyTextToDocument(doc, 'new first\r\nsecond');
    expect(next.lines).toEqual([{ id: 'a', text: 'new first', ink: 'ember' }, { id: 'b', text: 'second', ink: null }]);
    expect(applyTextToDocument(doc, '').lines).toEqual([{ id: 'a', text: '', ink: 'ember' }]);
  });
});

describe('ensureInboxPage', () => {
  it('puts a fresh Inbox page first and keeps the active page', () => {
    const result = ensureInboxPage(workspace([page('p', ['x'])], 'p'), NOW);
    expect(shape(result)).toEqual({
      activePageId: 'p',
      pages: [
        { id: 'inbox', title: 'Inbox', lines: [''], createdAt: NOW, updatedAt: NOW },
        { id: 'p', title: 'p', lines: ['x'], createdAt: EARLIER, updatedAt: EARLIER }
      ]
    });
  });
});

describe('mergeWorkspaces', () => {
  const LATER = '2026-03-05T08:00:00.000Z';
  it.each([
    [
      'a pristine base gives way to an incoming copy of two pages',
      workspace([page('inbox', ['  '], NOW, 'Inbox')]),
      workspace([page('demo', ['hello']), page('inbox', ['x'], EARLIER, 'Inbox')], 'demo'),
      { active: 'demo', pages: [['demo', 'hello'], ['inbox', 'x']] }
    ],
    [
      'equal times keep the base page; new pages are appended',
      workspace([page('inbox', ['mine'], EARLIER, 'Inbox'), page('p', ['base'])], 'p'),
      workspace([page('inbox', ['theirs'], EARLIER, 'Inbox'), page('q', ['new'])], 'q'),
      { active: 'q', pages: [['inbox', 'mine'], ['p', 'base'], ['q', 'new']] }
    ],
    [
      'a later page replaces the base page; an unreadable time does not',
      workspace([page('inbox', ['old'], EARLIER, 'Inbox'), page('p', ['base'], EARLIER)], 'p'),
      workspace([page('inbox', ['newer'], LATER, 'Inbox'), page('p', ['bad time'], 'yesterday')], 'gone'),
      { active: 'inbox', pages: [['inbox', 'newer'], ['p', 'base']] }
    ],
    [
      'pages deleted on one side stay (a merge never removes a page)',
      workspace([page('inbox', ['a'], EARLIER, 'Inbox'), page('kept', ['k'])], 'kept'),
      workspace([page('inbox', ['a'], EARLIER, 'Inbox')], 'inbox'),
      { active: 'inbox', pages: [['inbox', 'a'], ['kept', 'k']] }
    ]
  ])('%s', (_case, base, incoming, expected) => {
    const merged = mergeWorkspaces(base, incoming, NOW);
    expect({ active: merged.activePageId, pages: merged.pages.map((p) => [p.id, texts(p).join('\n')]) }).toEqual(expected);
  });

  it('keeps the base version and gives a base without an Inbox one', () => {
    const merged = mergeWorkspaces({ ...workspace([page('p', ['x'])]), version: 7 }, workspace([page('q', ['y'])]), NOW);
    expect(merged.version).toBe(7);
    expect(merged.pages.map((p) => p.id)).toEqual(['inbox', 'p', 'q']);
  });
});

describe('stored texts', () => {
  it.each([
    ['plain text', 'buy milk', false],
    ['a line document', '{"version":2,"lines":[]}', false],
    ['a workspace', serializeWorkspace(defaultWorkspace(NOW)), false],
    ['a cut-off workspace', serializeWorkspace(defaultWorkspace(NOW)).slice(0, 40), true],
    ['JSON of another shape', '{"pages":5}', true],
    ['an array', '[1,2]', true],
    ['a workspace whose pages all lack ids', '{"version":1,"pages":[{"title":"x"}]}', true],
    ['a workspace with pages in the older plain form', '{"pages":[{"id":"p","title":"P","content":"x"}]}', false],
    ['a workspace with a document stored as text', '{"version":1,"pages":[{"id":"p","document":"x"}]}', false],
    ['a workspace with a page without an id', '{"version":1,"pages":[{"id":"p","document":"x"},{"document":"y"}]}', true],
    [
      'a workspace with a document whose version is text',
      '{"version":1,"pages":[{"id":"inbox","document":{"version":"2","lines":[{"id":"l","text":"kept","ink":null}]}}]}',
      true
    ],
    ['a workspace with a line that is not an object', '{"version":1,"pages":[{"id":"p","document":{"version":2,"lines":["lost"]}}]}', true],
    ['a workspace with a line whose text is a number', '{"version":1,"pages":[{"id":"p","document":{"version":2,"lines":[{"text":7}]}}]}', true],
    ['a line document with a line that is not an object', '{"version":2,"lines":[3]}', true]
  ])('%s is damaged: %s', (_case, text, damaged) => {
    expect(isDamagedWorkspaceText(text)).toBe(damaged);
  });

  it('reads a copy of pages only when it holds a page', () => {
    expect(parsePagesCopy('{"pages":[]}', NOW)).toBeNull();
    expect(parsePagesCopy('plain words', NOW)).toBeNull();
    expect(parsePagesCopy('{"pages":[{"id":"a","title":"A","content":"x"}]}', NOW)?.pages.map((p) => p.id)).toEqual(['a']);
  });
});

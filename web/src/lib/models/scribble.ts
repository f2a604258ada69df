// The notes pad's data: a workspace of pages, each a document of lines that carry an optional ink.
// Everything here is pure: reading every stored form (and the older ones) into the current form,
// merging two workspaces page by page, and writing the one compact form that is stored.
//
// Invariants every function keeps: a document always holds at least one line; after
// `ensureInboxPage` a page with the id "inbox" exists; `activePageId` names an existing page after
// every read.

import { isInkId, type InkId } from '$lib/inks/catalogue';

export const INBOX_PAGE_ID = 'inbox';
export const INBOX_TITLE = 'Inbox';
export const UNTITLED = 'Untitled';
export const EPOCH_START = '1970-01-01T00:00:00.000Z';

export interface ScribbleLine {
  id: string;
  text: string;
  ink: InkId | null;
}

export interface LineDocument {
  version: 2;
  lines: ScribbleLine[];
}

export interface ScribblePage {
  id: string;
  title: string;
  document: LineDocument;
  createdAt: string;
  updatedAt: string;
}

export interface ScribbleWorkspace {
  version: number;
  activePageId: string;
  pages: ScribblePage[];
}

export interface ParsedWorkspace {
  workspace: ScribbleWorkspace;
  /** True when the text was not already in the current stored form, so it should be written back. */
  migrated: boolean;
}

function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

function randomUuid(): string | null {
  const crypto = globalThis.crypto;
  return typeof crypto?.randomUUID === 'function' ? crypto.randomUUID() : null;
}

export function createLineId(): string {
  return randomUuid() ?? `line-${randomBase36(8)}`;
}

export function createPageId(): string {
  return randomUuid() ?? `page-${randomBase36(8)}`;
}

export function emptyLine(): ScribbleLine {
  return { id: createLineId(), text: '', ink: null };
}

export function emptyDocument(): LineDocument {
  return { version: 2, lines: [emptyLine()] };
}

export function documentText(document: LineDocument): string {
  return document.lines.map((line) => line.text).join('\n');
}

export function pageText(page: ScribblePage): string {
  return documentText(page.document);
}

export function createInboxPage(now: string): ScribblePage {
  return { id: INBOX_PAGE_ID, title: INBOX_TITLE, document: emptyDocument(), createdAt: now, updatedAt: now };
}

export function defaultWorkspace(now: string): ScribbleWorkspace {
  return { version: 1, activePageId: INBOX_PAGE_ID, pages: [createInboxPage(now)] };
}

/** Puts a fresh Inbox page first when the workspace has none; otherwise gives it back unchanged. */
export function ensureInboxPage(workspace: ScribbleWorkspace, now: string): ScribbleWorkspace {
  if (workspace.pages.some((page) => page.id === INBOX_PAGE_ID)) return workspace;
  return {
    ...workspace,
    activePageId: workspace.activePageId || INBOX_PAGE_ID,
    pages: [createInboxPage(now), ...workspace.pages]
  };
}

/** One workspace, one Inbox page titled Inbox, and nothing but blanks in it. */
export function isPristineWorkspace(workspace: ScribbleWorkspace): boolean {
  if (workspace.pages.length !== 1) return false;
  const [page] = workspace.pages;
  return page.id === INBOX_PAGE_ID && page.title.trim() === INBOX_TITLE && pageText(page).trim() === '';
}

const LINE_BREAK = /\r\n|\n/;

function splitLines(text: string): string[] {
  return text.split(LINE_BREAK);
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** An object with an array `lines` and a numeric `version`, normalised; otherwise null. */
function normalizeDocumentObject(value: unknown): LineDocument | null {
  if (!isObject(value) || !Array.isArray(value.lines) || typeof value.version !== 'number') return null;
  const lines = value.lines.map((entry): ScribbleLine => {
    const line = isObject(entry) ? entry : {};
    const id = typeof line.id === 'string' && line.id.trim() !== '' ? line.id : createLineId();
    const text = typeof line.text === 'string' ? line.text : '';
    const ink = typeof line.ink === 'string' && isInkId(line.ink.trim()) ? (line.ink.trim() as InkId) : null;
    return { id, text, ink };
  });
  return { version: 2, lines: lines.length > 0 ? lines : [emptyLine()] };
}

function plainDocument(text: string): LineDocument {
  return { version: 2, lines: splitLines(text).map((piece) => ({ id: createLineId(), text: piece, ink: null })) };
}

/** A page body from its stored text: the JSON document form, or plain lines. */
export function parseLineDocument(text: string): LineDocument {
  if (text === '') return emptyDocument();
  return normalizeDocumentObject(parseJson(text)) ?? plainDocument(text);
}

/**
 * The document holding `text`, line by line. Line i keeps the id and ink of the document's line i,
 * so an ink stays on whatever line is at its position; lines past the text's last are dropped.
 */
export function applyTextToDocument(document: LineDocument, text: string): LineDocument {
  const lines = splitLines(text).map((piece, index): ScribbleLine => {
    const held = document.lines[index];
    return held ? { id: held.id, text: piece, ink: held.ink } : { id: createLineId(), text: piece, ink: null };
  });
  return { version: 2, lines };
}

function isoOrNull(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : new Date(time).toISOString();
}

function pageBody(entry: Record<string, unknown>): LineDocument {
  for (const body of [entry.document, entry.doc]) {
    if (typeof body === 'string') return parseLineDocument(body);
    const normalized = normalizeDocumentObject(body);
    if (normalized) return normalized;
  }
  return typeof entry.content === 'string' ? parseLineDocument(entry.content) : emptyDocument();
}

function readCurrentPages(pages: unknown[], now: string): ScribblePage[] {
  const read: ScribblePage[] = [];
  for (const entry of pages) {
    if (!isObject(entry)) continue;
    const id = typeof entry.id === 'string' ? entry.id.trim() : '';
    if (!id) continue;
    const title = typeof entry.title === 'string' && entry.title.trim() !== '' ? entry.title : UNTITLED;
    const createdAt = isoOrNull(entry.createdAt) ?? now;
    const updatedAt = isoOrNull(entry.updatedAt) ?? createdAt;
    read.push({ id, title, document: pageBody(entry), createdAt, updatedAt });
  }
  return read;
}

// The older local copy: pages of plain text with one time each.
function readPlainPages(pages: unknown[], now: string): ScribblePage[] {
  const read: ScribblePage[] = [];
  for (const entry of pages) {
    if (!isObject(entry)) continue;
    const { id, title, content } = entry;
    if (typeof id !== 'string' || typeof title !== 'string' || typeof content !== 'string') continue;
    const time = isoOrNull(entry.updatedAt) ?? now;
    read.push({ id, title: title || UNTITLED, document: parseLineDocument(content), createdAt: time, updatedAt: time });
  }
  return read;
}

function activeAmong(pages: ScribblePage[], wanted: unknown): string {
  return typeof wanted === 'string' && pages.some((page) => page.id === wanted) ? wanted : pages[0].id;
}

// The pages of a JSON object with a `pages` array: the current form first, else the older copy of
// plain-text pages; null when neither gives a page.
function readPagesForm(parsed: unknown, now: string): ParsedWorkspace | null {
  if (!isObject(parsed) || !Array.isArray(parsed.pages)) return null;
  const pages = readCurrentPages(parsed.pages, now);
  if (pages.length > 0) {
    const wanted = typeof parsed.activePageId === 'string' ? parsed.activePageId : INBOX_PAGE_ID;
    return {
      workspace: { version: 1, activePageId: activeAmong(pages, wanted), pages },
      migrated: parsed.version !== 1
    };
  }
  const plain = readPlainPages(parsed.pages, now);
  if (plain.length === 0) return null;
  return { workspace: { version: 1, activePageId: activeAmong(plain, parsed.activePageId), pages: plain }, migrated: true };
}

/**
 * Reads any stored form of the workspace: the current one, a copy of pages with plain-text bodies,
 * a bare line document (the oldest form) or plain lines (both become the Inbox page's body). An
 * empty text gives the default workspace. `now` stands in for every missing or unreadable time.
 */
export function parseWorkspace(text: string, now: string): ParsedWorkspace {
  if (text === '') return { workspace: defaultWorkspace(now), migrated: true };
  const read = readPagesForm(parseJson(text), now);
  if (read) return read;
  const workspace = defaultWorkspace(now);
  workspace.pages[0].document = parseLineDocument(text);
  return { workspace, migrated: true };
}

/** A copy of pages (the older local copy, the demo pages), or null when the text holds no page. */
export function parsePagesCopy(text: string, now: string): ScribbleWorkspace | null {
  return readPagesForm(parseJson(text), now)?.workspace ?? null;
}

// Whether a stored body reads without losing text: a text, or a line document whose lines are
// objects with a text (or none).
function documentReadsWhole(body: unknown): boolean {
  if (typeof body === 'string') return true;
  if (!normalizeDocumentObject(body)) return false;
  return (body as { lines: unknown[] }).lines.every(
    (line) => isObject(line) && (line.text === undefined || line.text === null || typeof line.text === 'string')
  );
}

// Whether a page entry of a stored workspace is read whole: it has an id, and the body it holds
// (the first of `document`, `doc` and `content` it has) is read as it is, not replaced by an empty
// one.
function pageReadsWhole(entry: unknown): boolean {
  if (!isObject(entry) || typeof entry.id !== 'string' || entry.id.trim() === '') return false;
  const fields = [entry.document, entry.doc, entry.content];
  const at = fields.findIndex((field) => field !== undefined && field !== null);
  if (at < 0) return true;
  return at === 2 ? typeof fields[2] === 'string' : documentReadsWhole(fields[at]);
}

/**
 * True for a stored text that was meant to be structured (it starts as JSON does) but is neither
 * a workspace nor a line document (a damaged or foreign file), or a workspace some of whose pages
 * or lines cannot be read whole (a page without an id, a document of the wrong shape): reading it
 * would drop or empty them. `parseWorkspace` still keeps what it can read; the caller keeps the
 * original aside before writing over it.
 */
export function isDamagedWorkspaceText(text: string): boolean {
  const trimmed = text.trimStart();
  if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) return false;
  const parsed = parseJson(text);
  if (parsed === undefined) return true;
  if (normalizeDocumentObject(parsed)) return !documentReadsWhole(parsed);
  if (readPagesForm(parsed, EPOCH_START) === null) return true;
  return !(parsed as { pages: unknown[] }).pages.every(pageReadsWhole);
}

function laterThan(incoming: string, base: string): boolean {
  const a = Date.parse(incoming);
  const b = Date.parse(base);
  return !Number.isNaN(a) && !Number.isNaN(b) && a > b;
}

/**
 * Merges an incoming workspace into a base one page by page: new pages are appended, a page both
 * hold is replaced only by a strictly newer incoming copy. A pristine base gives way to a
 * non-pristine incoming workspace whole.
 */
export function mergeWorkspaces(base: ScribbleWorkspace, incoming: ScribbleWorkspace, now: string): ScribbleWorkspace {
  const from = ensureInboxPage(base, now);
  const other = ensureInboxPage(incoming, now);
  if (isPristineWorkspace(from) && !isPristineWorkspace(other)) return other;

  const pages = [...from.pages];
  for (const page of other.pages) {
    const index = pages.findIndex((held) => held.id === page.id);
    if (index < 0) pages.push(page);
    else if (laterThan(page.updatedAt, pages[index].updatedAt)) pages[index] = page;
  }
  const named = (id: string) => id !== '' && pages.some((page) => page.id === id);
  const wanted = other.activePageId || from.activePageId;
  const activePageId = named(wanted) ? wanted : (pages[0]?.id ?? INBOX_PAGE_ID);
  return { version: from.version, activePageId, pages };
}

/** The stored text: compact JSON with the keys in their fixed order. */
export function serializeWorkspace(workspace: ScribbleWorkspace): string {
  return JSON.stringify({
    version: workspace.version,
    activePageId: workspace.activePageId,
    pages: workspace.pages.map((page) => ({
      id: page.id,
      title: page.title,
      document: {
        version: 2,
        lines: page.document.lines.map((line) => ({ id: line.id, text: line.text, ink: line.ink }))
      },
      createdAt: page.createdAt,
      updatedAt: page.updatedAt
    }))
  });
}

// Naming inks in text: normalising a word, the palette a user works with, resolving a word to an
// ink, suggestions for a partly typed word, and cutting a #tag out of a typed text.

import { inkCatalogue, inkSynonyms, type Ink, type InkId } from './catalogue';

/** Which inks are in play: the first `inkCount` inks, or an explicit list of ids. */
export interface InkOptions {
  inkCount?: number;
  allowedInkIds?: readonly string[];
}

export interface InkSuggestion {
  inkId: InkId;
  label: string;
  token: string; // shown after #
}

export interface InkTag {
  inkId: InkId | null;
  cleanedText: string;
  token: string | null; // the tag's word as typed
}

const MAX_SUGGESTIONS = 8;
const synonymMap: ReadonlyMap<string, InkId> = new Map(inkSynonyms);

/** A tag is a # at the start of the text or after white space, then a letter, then word characters. */
export const INK_TAG_PATTERN = /(^|\s)#([a-zA-Z][\w-]*)/g;

export function normalizeInkWord(word: string): string {
  return word.toLowerCase().replace(/[^a-z0-9]/g, '');
}

export function paletteInks(options: InkOptions = {}): Ink[] {
  const allowed = options.allowedInkIds;
  if (allowed && allowed.length > 0) return inkCatalogue.filter((entry) => allowed.includes(entry.id));
  if (typeof options.inkCount === 'number' && Number.isFinite(options.inkCount)) {
    const size = Math.min(8, Math.max(3, Math.round(options.inkCount)));
    return inkCatalogue.slice(0, size);
  }
  return [...inkCatalogue];
}

function restriction(options: InkOptions): ReadonlySet<string> | null {
  if (options.allowedInkIds && options.allowedInkIds.length > 0) return new Set(options.allowedInkIds);
  if (typeof options.inkCount === 'number') return new Set(paletteInks(options).map((entry) => entry.id));
  return null;
}

export function resolveInkWord(word: string, options: InkOptions = {}): InkId | null {
  const w = normalizeInkWord(word);
  if (!w) return null;
  const synonym = synonymMap.get(w);
  if (synonym) {
    const allowed = restriction(options);
    return !allowed || allowed.has(synonym) ? synonym : null;
  }
  const palette = paletteInks(options);
  const byId = palette.find((entry) => normalizeInkWord(entry.id) === w);
  const byLabel = byId ?? palette.find((entry) => normalizeInkWord(entry.label) === w);
  return byLabel?.id ?? null;
}

export function suggestInks(query: string, options: InkOptions = {}): InkSuggestion[] {
  const q = normalizeInkWord(query);
  const palette = paletteInks(options);
  const suggest = (entry: Ink): InkSuggestion => ({ inkId: entry.id, label: entry.label, token: entry.id });
  if (!q) return palette.slice(0, MAX_SUGGESTIONS).map(suggest);
  const inPalette = new Set(palette.map((entry) => entry.id));
  const picked: Ink[] = [];
  const synonym = inkSynonyms.find(([key, id]) => key.startsWith(q) && inPalette.has(id));
  if (synonym) picked.push(palette.find((entry) => entry.id === synonym[1])!);
  for (const entry of palette) {
    if (picked.includes(entry)) continue;
    if (normalizeInkWord(entry.label).startsWith(q) || normalizeInkWord(entry.id).startsWith(q)) picked.push(entry);
  }
  return picked.slice(0, MAX_SUGGESTIONS).map(suggest);
}

/** Every #tag in a text with its range (from the # to the end of the word) and its word. */
export function findInkTags(text: string): { start: number; end: number; word: string }[] {
  return [...text.matchAll(INK_TAG_PATTERN)].map((match) => {
    const start = match.index + match[1].length;
    return { start, end: start + 1 + match[2].length, word: match[2] };
  });
}

/** Cuts the last tag that names an ink out of a text; other tags stay. */
export function extractInkTag(text: string, options: InkOptions = {}): InkTag {
  let chosen: { start: number; end: number; word: string; inkId: InkId } | null = null;
  for (const tag of findInkTags(text)) {
    const inkId = resolveInkWord(tag.word, options);
    if (inkId) chosen = { ...tag, inkId };
  }
  if (!chosen) return { inkId: null, cleanedText: text, token: null };
  const cleanedText = (text.slice(0, chosen.start) + text.slice(chosen.end)).replace(/\s{2,}/g, ' ').trim();
  return { inkId: chosen.inkId, cleanedText, token: chosen.word };
}

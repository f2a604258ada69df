// Plain text of the preview split into runs, ink tags that name an ink of the palette, and date
// phrases. Segments are plain data; the preview renders each as an element whose text Svelte
// escapes.

import { findDateMatches } from '$lib/dates/date-phrases';
import { inkById } from '$lib/inks/catalogue';
import { findInkTags, resolveInkWord } from '$lib/inks/ink-words';

export type TextSegment =
  | { kind: 'text'; text: string }
  | { kind: 'ink'; text: string; color: string }
  | { kind: 'date'; text: string };

export const ACCENT_COLOR = 'var(--accent-color)';

// Only text that could hold a date phrase is handed to the (much slower) phrase finder.
const MAY_HOLD_DATE = /\d|today|tomorrow|tmrw|tonight|next|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec/i;

function dateSegments(text: string, now: Date): TextSegment[] {
  if (!text) return [];
  if (!MAY_HOLD_DATE.test(text)) return [{ kind: 'text', text }];
  const segments: TextSegment[] = [];
  let cursor = 0;
  const matches = [...findDateMatches(text, now)].sort((a, b) => a.start - b.start);
  for (const match of matches) {
    if (match.start < cursor) continue;
    if (match.start > cursor) segments.push({ kind: 'text', text: text.slice(cursor, match.start) });
    segments.push({ kind: 'date', text: text.slice(match.start, match.end) });
    cursor = match.end;
  }
  if (cursor < text.length) segments.push({ kind: 'text', text: text.slice(cursor) });
  return segments;
}

export function textSegments(text: string, inkCount: number | undefined, now: Date): TextSegment[] {
  const segments: TextSegment[] = [];
  let cursor = 0;
  for (const tag of text.includes('#') ? findInkTags(text) : []) {
    const inkId = resolveInkWord(tag.word, { inkCount });
    if (!inkId) continue;
    segments.push(...dateSegments(text.slice(cursor, tag.start), now));
    segments.push({ kind: 'ink', text: text.slice(tag.start, tag.end), color: inkById.get(inkId)?.swatch ?? ACCENT_COLOR });
    cursor = tag.end;
  }
  segments.push(...dateSegments(text.slice(cursor), now));
  return segments;
}

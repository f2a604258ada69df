// The coloured layer under the composer's field: the typed text split into plain runs, ink tags
// (in their ink's colour) and date phrases (in the accent colour). Segments are plain data; the
// component renders each as an element whose text Svelte escapes, never as markup.

import { findDateMatches } from '$lib/dates/date-phrases';
import { inkById } from '$lib/inks/catalogue';
import { findInkTags, resolveInkWord } from '$lib/inks/ink-words';

export const ACCENT_COLOR = 'var(--accent-color)';

export interface HighlightSegment {
  text: string;
  kind: 'plain' | 'ink' | 'date';
  color?: string;
}

interface Mark {
  start: number;
  end: number;
  kind: 'ink' | 'date';
  color: string;
}

export interface HighlightOptions {
  inkCount: number;
  now: Date;
  /** The token the open # menu works on, in the highlighted suggestion's colour. */
  menuToken?: { start: number; end: number; color: string } | null;
}

export function buildHighlightSegments(text: string, options: HighlightOptions): HighlightSegment[] {
  if (!text) return [];
  const marks: Mark[] = [];
  for (const tag of findInkTags(text)) {
    const inkId = resolveInkWord(tag.word, { inkCount: options.inkCount });
    const swatch = inkId ? inkById.get(inkId)?.swatch : undefined;
    if (swatch) marks.push({ start: tag.start, end: tag.end, kind: 'ink', color: swatch });
  }
  if (options.menuToken) marks.push({ ...options.menuToken, kind: 'ink' });
  for (const match of findDateMatches(text, options.now)) {
    marks.push({ start: match.start, end: match.end, kind: 'date', color: ACCENT_COLOR });
  }
  marks.sort((a, b) => a.start - b.start || (a.kind === b.kind ? 0 : a.kind === 'ink' ? -1 : 1) || a.end - b.end);

  const segments: HighlightSegment[] = [];
  let cursor = 0;
  for (const mark of marks) {
    if (mark.end <= cursor) continue;
    if (mark.start > cursor) segments.push({ text: text.slice(cursor, mark.start), kind: 'plain' });
    segments.push({ text: text.slice(Math.max(cursor, mark.start), mark.end), kind: mark.kind, color: mark.color });
    cursor = mark.end;
  }
  if (cursor < text.length) segments.push({ text: text.slice(cursor), kind: 'plain' });
  return segments;
}

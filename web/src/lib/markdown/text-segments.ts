// Plain text of the preview split into runs, ink tags that name an ink of the palette, and date
// phrases; and a line's inline marks with their text split the same way. Segments are plain data;
// the preview renders each as an element whose text Svelte escapes.

import { findDateMatches, mayHoldDatePhrase } from '$lib/dates/date-phrases';
import { inkById } from '$lib/inks/catalogue';
import { findInkTags, resolveInkWord } from '$lib/inks/ink-words';
import { parseInlineMarks, type InlineNode } from './inline';

export type TextSegment =
  | { kind: 'text'; text: string }
  | { kind: 'ink'; text: string; color: string }
  | { kind: 'date'; text: string };

export const ACCENT_COLOR = 'var(--accent-color)';

function dateSegments(text: string, now: Date): TextSegment[] {
  if (!text) return [];
  // Only text that could hold a date phrase is handed to the (much slower) phrase finder.
  if (!mayHoldDatePhrase(text)) return [{ kind: 'text', text }];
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

// The ink a tag's word names in a palette of `inkCount` inks, remembered: a note repeats its few
// tags many times, and the palette is the same for all of them.
const resolvedInks = new Map<number | undefined, Map<string, ReturnType<typeof resolveInkWord>>>();
function inkOf(word: string, inkCount: number | undefined): ReturnType<typeof resolveInkWord> {
  let words = resolvedInks.get(inkCount);
  if (!words) resolvedInks.set(inkCount, (words = new Map()));
  if (!words.has(word)) {
    if (words.size > 1000) words.clear();
    words.set(word, resolveInkWord(word, { inkCount }));
  }
  return words.get(word)!;
}

export function textSegments(text: string, inkCount: number | undefined, now: Date): TextSegment[] {
  const segments: TextSegment[] = [];
  let cursor = 0;
  for (const tag of text.includes('#') ? findInkTags(text) : []) {
    const inkId = inkOf(tag.word, inkCount);
    if (!inkId) continue;
    segments.push(...dateSegments(text.slice(cursor, tag.start), now));
    segments.push({ kind: 'ink', text: text.slice(tag.start, tag.end), color: inkById.get(inkId)?.swatch ?? ACCENT_COLOR });
    cursor = tag.end;
  }
  segments.push(...dateSegments(text.slice(cursor), now));
  return segments;
}

/** A line's inline content: marks hold runs, and text is split into segments. */
export type InlineRun =
  | TextSegment
  | { kind: 'code'; text: string }
  | { kind: 'strong' | 'em' | 'mark'; children: InlineRun[] };

/** Characters that open a mark or an ink tag. */
const MAY_HOLD_MARK = /[`*=#]/;

export function inlineRunsOf(nodes: readonly InlineNode[], inkCount: number | undefined, now: Date): InlineRun[] {
  const runs: InlineRun[] = [];
  for (const node of nodes) {
    if (node.type === 'text') runs.push(...textSegments(node.text, inkCount, now));
    else if (node.type === 'code') runs.push({ kind: 'code', text: node.text });
    else runs.push({ kind: node.type, children: inlineRunsOf(node.children, inkCount, now) });
  }
  return runs;
}

/**
 * The runs of one line, or null when the line is one plain text throughout: most lines are, and
 * the preview writes those as a single text without parsing them. The runs are shared: read only.
 */
export function inlineRuns(text: string, inkCount: number | undefined): InlineRun[] | null {
  if (!MAY_HOLD_MARK.test(text) && !mayHoldDatePhrase(text)) return null;
  const now = new Date();
  const day = `${now.getFullYear()}-${now.getMonth()}-${now.getDate()}|${inkCount}`;
  if (day !== runsDay) {
    runsDay = day;
    knownRuns.clear();
  }
  let runs = knownRuns.get(text);
  if (runs === undefined) {
    const found = inlineRunsOf(parseInlineMarks(text), inkCount, now);
    runs = found.length === 1 && found[0].kind === 'text' ? null : found;
    if (knownRuns.size >= RUNS_KEPT) knownRuns.clear();
    knownRuns.set(text, runs);
  }
  return runs;
}

// The runs of lines seen today with this palette: an edit draws its block again, and all but the
// line typed in read as before (the date phrases are found relative to the day).
const RUNS_KEPT = 4000;
const knownRuns = new Map<string, InlineRun[] | null>();
let runsDay = '';

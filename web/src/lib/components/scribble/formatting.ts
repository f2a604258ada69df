// The pad's formatting toggles (bold "**", italic "*", highlight "=="): given the text and the
// selection, the new text and where the same words now sit. The text stays plain markdown; a toggle
// either wraps the selection in the marker or takes the marker around it away again.

export type FormatMarker = '**' | '*' | '==';

export interface TextSelection {
  start: number;
  end: number;
}

export interface FormatResult extends TextSelection {
  text: string;
}

// Indentation, a bullet ("*", "+", "-") or a number with "." or ")", and the spaces after it.
const LIST_PREFIX = /^[ \t]*(?:[*+-]|\d+[.)])[ \t]+/;
const WORD_CHAR = /[^\s*=`]/;

function listPrefixLength(line: string): number {
  return LIST_PREFIX.exec(line)?.[0].length ?? 0;
}

function lineStartOf(text: string, index: number): number {
  return text.lastIndexOf('\n', index - 1) + 1;
}

function lineEndOf(text: string, index: number): number {
  const end = text.indexOf('\n', index);
  return end < 0 ? text.length : end;
}

// A collapsed caret grows to the word around it (nothing but marks and blanks stops it).
function growToWord(text: string, caret: number): TextSelection {
  let start = caret;
  let end = caret;
  while (start > 0 && WORD_CHAR.test(text[start - 1])) start -= 1;
  while (end < text.length && WORD_CHAR.test(text[end])) end += 1;
  return { start, end };
}

function countRun(text: string, from: number, step: 1 | -1, char: string): number {
  let count = 0;
  for (let at = step < 0 ? from - 1 : from; at >= 0 && at < text.length && text[at] === char; at += step) count += 1;
  return count;
}

// Highlighting a block of whole lines marks (or unmarks) each non-blank line on its own, after its
// list prefix, so the bullets stay list items.
function toggleHighlightLines(text: string, start: number, end: number): FormatResult {
  const lines = text.slice(start, end).split('\n').map((line) => {
    if (line.trim() === '') return line;
    const prefix = line.slice(0, listPrefixLength(line));
    const rest = line.slice(prefix.length);
    const marked = rest.length >= 4 && rest.startsWith('==') && rest.endsWith('==');
    return prefix + (marked ? rest.slice(2, -2) : `==${rest}==`);
  });
  const block = lines.join('\n');
  return { text: text.slice(0, start) + block + text.slice(end), start, end: start + block.length };
}

/**
 * Toggles `marker` on the selection [start, end) of `text`. Gives null when nothing changes (an
 * empty text with a collapsed caret is the only such case: it still gets the two markers).
 */
export function toggleFormat(text: string, selection: TextSelection, marker: FormatMarker): FormatResult {
  let start = Math.max(0, Math.min(selection.start, selection.end, text.length));
  let end = Math.min(text.length, Math.max(selection.start, selection.end));

  if (start === end && text !== '') ({ start, end } = growToWord(text, start));

  const selected = text.slice(start, end);
  const feeds = selected.split('\n').length - 1;
  if (feeds === 1 && selected.endsWith('\n')) end -= 1;

  const wholeLines = start < end && start === lineStartOf(text, start) && end === lineEndOf(text, end);
  if (marker === '==' && wholeLines && text.slice(start, end).includes('\n')) return toggleHighlightLines(text, start, end);

  const lineStart = lineStartOf(text, start);
  const lineEnd = lineEndOf(text, start);
  if (start < end && end <= lineEnd) {
    const prefixEnd = lineStart + listPrefixLength(text.slice(lineStart, lineEnd));
    if (start < prefixEnd && end > prefixEnd) start = prefixEnd;
  }

  const line = text.slice(lineStart, lineEnd);
  if (start === lineStart && end === lineEnd && line.length >= 2 * marker.length && line.startsWith(marker) && line.endsWith(marker)) {
    const inside = line.slice(marker.length, line.length - marker.length);
    const prefix = listPrefixLength(inside);
    if (prefix > 0) {
      return {
        text: text.slice(0, lineStart) + inside + text.slice(lineEnd),
        start: lineStart + prefix,
        end: lineStart + inside.length
      };
    }
  }

  if (start === end) {
    return { text: text.slice(0, start) + marker + marker + text.slice(end), start: start + marker.length, end: start + marker.length };
  }

  let unwrap: boolean;
  let width: number = marker.length;
  if (marker === '*') {
    unwrap = countRun(text, start, -1, '*') % 2 === 1 && countRun(text, end, 1, '*') % 2 === 1;
    width = 1;
  } else {
    unwrap = text.slice(start - marker.length, start) === marker && text.slice(end, end + marker.length) === marker;
  }
  if (unwrap) {
    const next = text.slice(0, start - width) + text.slice(start, end) + text.slice(end + width);
    return { text: next, start: start - width, end: end - width };
  }
  const next = text.slice(0, start) + marker + text.slice(start, end) + marker + text.slice(end);
  return { text: next, start: start + marker.length, end: end + marker.length };
}

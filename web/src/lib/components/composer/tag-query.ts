// The `#` token the caret sits in, which opens the ink menu, and the text left once a menu choice
// has taken the token out.

export interface TagQuery {
  start: number; // index of the #
  end: number; // index just past the token
  caret: number;
  query: string; // what was typed between the # and the caret
}

/**
 * The # token around the caret, or null: a # counts only at the start or after white space. Only
 * the word holding the caret is read (a note may be long).
 */
export function findTagQuery(text: string, caret: number | null | undefined): TagQuery | null {
  if (!text || caret === null || caret === undefined || caret <= 0) return null;
  let start = caret;
  while (start > 0 && !/\s/.test(text[start - 1])) start -= 1;
  // The word's last # before the caret must be its first character.
  if (start === caret || text[start] !== '#') return null;
  for (let at = start + 1; at < caret; at += 1) if (text[at] === '#') return null;
  let end = caret;
  while (end < text.length && !/\s/.test(text[end])) end += 1;
  return { start, end, caret, query: text.slice(start + 1, caret) };
}

/** Removes the token, joining the two sides with one space; gives the new text and caret. */
export function removeTagToken(text: string, query: TagQuery): { text: string; caret: number } {
  const before = text.slice(0, query.start);
  const after = text.slice(query.end);
  const needsSpace = before !== '' && after !== '' && !/\s$/.test(before) && !/^\s/.test(after);
  const joined = (before + (needsSpace ? ' ' : '') + after).replace(/\s{2,}/g, ' ').replace(/^\s+/, '');
  return { text: joined, caret: Math.min(query.start, joined.length) };
}

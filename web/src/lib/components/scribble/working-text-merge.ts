// Taking a change made elsewhere (a quick capture into the Inbox, another device's notes, a demo, a
// restore) into the text the user is typing, line by line: the user's own changes since the text
// was last in step with the store and the other side's changes are both kept. Where both changed
// the same lines, the user's lines stay as typed and the lines the other side added are put beside
// them (before them when the other side's change starts first), so no one's text is dropped; only
// a line the other side removed or rewrote may come back there.
//
// `mapOffset` carries a position in the user's text (the caret, a selection end) to the same place
// in the merged text: on the same character of an unchanged line, else at the start of whatever
// replaced its line.

import { diff3MergeRegions, diffIndices, type IUnstableRegion } from 'node-diff3';

export interface MergedText {
  text: string;
  /** The position in the merged text of a position in the user's text. */
  mapOffset(offset: number): number;
}

const LINE_BREAK = '\n';

// The lines each side added in its changes to `base`.
function addedLines(base: string[], changed: string[]): string[] {
  return diffIndices(base, changed).flatMap((hunk) => hunk.buffer2Content);
}

// Where the first change of `changed` to `base` starts, and whether it only inserts lines there.
function firstChange(base: string[], changed: string[]): { at: number; insertsOnly: boolean } {
  const [first] = diffIndices(base, changed);
  return first ? { at: first.buffer1[0], insertsOnly: first.buffer1[1] === 0 } : { at: Infinity, insertsOnly: false };
}

// One change of a side to the base lines: `length` lines from `at` replaced by `lines`.
interface Change {
  at: number;
  length: number;
  lines: string[];
}

function changesTo(base: string[], changed: string[]): Change[] {
  return diffIndices(base, changed).map((hunk) => ({ at: hunk.buffer1[0], length: hunk.buffer1[1], lines: hunk.buffer2Content }));
}

// Whether two changes touch the same base lines (two insertions at one place count as touching; an
// insertion at either end of a replaced run does not).
function touch(a: Change, b: Change): boolean {
  if (a.length === 0 && b.length === 0) return a.at === b.at;
  if (a.length === 0) return b.at < a.at && a.at < b.at + b.length;
  if (b.length === 0) return a.at < b.at && b.at < a.at + a.length;
  return Math.max(a.at, b.at) < Math.min(a.at + a.length, b.at + b.length);
}

// The base lines with changes that touch no other applied, in order (an insertion before a
// replacement that starts at the same line).
function applyApart(base: string[], changes: Change[]): string[] {
  const ordered = [...changes].sort((a, b) => a.at - b.at || a.length - b.length);
  const result: string[] = [];
  let next = 0;
  for (const change of ordered) {
    result.push(...base.slice(next, change.at), ...change.lines);
    next = change.at + change.length;
  }
  return [...result, ...base.slice(next)];
}

// Both sides changed lines close together. Changes to different lines (neighbours, which the line
// merge puts in one region) all apply. Where both changed the same lines: the user's lines, with
// the other side's additions (those the user did not add too) before or after them.
function resolveBothChanged(region: IUnstableRegion<string>): string[] {
  const mineChanges = changesTo(region.oContent, region.aContent);
  const theirChanges = changesTo(region.oContent, region.bContent);
  if (!mineChanges.some((a) => theirChanges.some((b) => touch(a, b)))) {
    return applyApart(region.oContent, [...mineChanges, ...theirChanges]);
  }
  const mine = region.aContent;
  const pending = [...addedLines(region.oContent, mine)];
  const theirs = addedLines(region.oContent, region.bContent).filter((line) => {
    const same = pending.indexOf(line);
    if (same < 0) return true;
    pending.splice(same, 1);
    return false;
  });
  if (theirs.length === 0) return mine;
  const a = firstChange(region.oContent, mine);
  const b = firstChange(region.oContent, region.bContent);
  const theirsFirst = b.at < a.at || (b.at === a.at && b.insertsOnly && !a.insertsOnly);
  return theirsFirst ? [...theirs, ...mine] : [...mine, ...theirs];
}

/** The merged lines of a three-way merge: `mine` and `theirs` both derived from `base`. */
function mergeLines(base: string[], mine: string[], theirs: string[]): string[] {
  const merged: string[] = [];
  for (const region of diff3MergeRegions(mine, base, theirs)) {
    if (region.stable) merged.push(...region.bufferContent);
    else merged.push(...resolveBothChanged(region));
  }
  return merged;
}

// Line starts (offsets) of a list of lines joined with line feeds, with the end as a last entry.
function lineStarts(lines: string[]): number[] {
  const starts = [0];
  for (const line of lines) starts.push(starts[starts.length - 1] + line.length + 1);
  return starts;
}

/**
 * Maps positions in `from` to `to` through their line diff: a line both hold keeps its column; a
 * position on a line that was replaced goes to the start of the replacement, on its column when
 * that line is long enough.
 */
function offsetMapper(from: string[], to: string[]): (offset: number) => number {
  // For each line of `from`: the line of `to` it became, and whether a position keeps its column
  // there (on the same line or its replacement; not on the line after a removed one).
  const target: { line: number; keepColumn: boolean }[] = [];
  let fromAt = 0;
  let toAt = 0;
  const keepUntil = (fromEnd: number) => {
    while (fromAt < fromEnd) target[fromAt++] = { line: toAt++, keepColumn: true };
  };
  for (const hunk of diffIndices(from, to)) {
    keepUntil(hunk.buffer1[0]);
    const replaced = hunk.buffer2[1] > 0;
    const line = replaced ? hunk.buffer2[0] : Math.min(hunk.buffer2[0], Math.max(0, to.length - 1));
    for (let index = 0; index < hunk.buffer1[1]; index += 1) target[fromAt++] = { line, keepColumn: replaced };
    toAt = hunk.buffer2[0] + hunk.buffer2[1];
  }
  keepUntil(from.length);
  const fromStarts = lineStarts(from);
  const toStarts = lineStarts(to);
  const toEnd = to.join(LINE_BREAK).length;
  return (offset) => {
    const clamped = Math.max(0, Math.min(offset, fromStarts[from.length] - 1));
    let line = 0;
    while (line + 1 < from.length && fromStarts[line + 1] <= clamped) line += 1;
    const column = clamped - fromStarts[line];
    const mapped = target[line];
    if (!mapped) return toEnd;
    const length = mapped.keepColumn ? (to[mapped.line] ?? '').length : 0;
    return Math.min(toStarts[mapped.line] + Math.min(column, length), toEnd);
  };
}

/**
 * Merges the user's text (`mine`) with the stored text changed elsewhere (`theirs`); both were
 * `base`, the text last in step with the store. Without changes of the user's, the result is
 * `theirs`; without changes elsewhere, `mine`.
 */
export function mergeWorkingText(base: string, mine: string, theirs: string): MergedText {
  const mineLines = mine.split(LINE_BREAK);
  const text =
    mine === base || mine === theirs
      ? theirs
      : theirs === base
        ? mine
        : mergeLines(base.split(LINE_BREAK), mineLines, theirs.split(LINE_BREAK)).join(LINE_BREAK);
  if (text === mine) return { text, mapOffset: (offset) => Math.max(0, Math.min(offset, mine.length)) };
  return { text, mapOffset: offsetMapper(mineLines, text.split(LINE_BREAK)) };
}

// The text a reader sees of a stretch of the pad's markdown, which is what a task made from the pad
// takes as its title: block markers (heading hashes, list bullets and numbers, quote marks, task
// checkboxes) and the marks of inline emphasis go, every other character stays, line by line. Code
// keeps its lines as typed without its fences; a rule has no text. Blocks are read by the same scan
// as the preview's, so a line is a heading or a list item here exactly when the pad draws it so.

import { scanBlocks, sourceLines } from './blocks';
import { parseInlineMarks, type InlineNode } from './inline';

// The pad's dialect has no quotes or checkboxes, but text pasted from elsewhere carries them, and
// a task title is no place for them either.
const QUOTE = /^[ \t]*(?:>[ \t]?)+/;
const CHECKBOX = /^\[[ xX]\][ \t]+(?=\S)/;

function inlineText(nodes: readonly InlineNode[]): string {
  let text = '';
  for (const node of nodes) text += node.type === 'text' || node.type === 'code' ? node.text : inlineText(node.children);
  return text;
}

/** One line's text without its emphasis marks (and a leading checkbox when `item` is true). */
function lineText(line: string, item: boolean): string {
  return inlineText(parseInlineMarks(item ? line.replace(CHECKBOX, '') : line));
}

/** `source` without its markdown marks; lines stay lines ("\r\n" and "\r" become "\n"). */
export function plainText(source: string): string {
  const lines = sourceLines(source).map((line) => line.replace(QUOTE, ''));
  const out: string[] = [];
  for (const { block, first, last } of scanBlocks(lines, { preserveBlankLines: true })) {
    if (block.type === 'blank') out.push('');
    else if (block.type === 'code') out.push(...block.lines);
    else if (block.type === 'heading') out.push(lineText(block.content, false));
    else if (block.type === 'list') out.push(...block.items.map((item) => lineText(item, true)));
    else if (block.type === 'paragraph') out.push(...block.lines.map((line) => lineText(line, true)));
    else if (block.type === 'table') for (let at = first; at <= last; at += 1) out.push(lineText(lines[at], false));
  }
  return out.join('\n');
}

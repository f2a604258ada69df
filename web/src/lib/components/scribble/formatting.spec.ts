import { describe, expect, it } from 'vitest';
import { toggleFormat, type FormatMarker } from './formatting';

// "[" and "]" mark the selection in the cases ("|" alone marks a caret).
function parse(marked: string): { text: string; start: number; end: number } {
  if (marked.includes('|')) {
    const at = marked.indexOf('|');
    return { text: marked.replace('|', ''), start: at, end: at };
  }
  const start = marked.indexOf('[');
  const end = marked.indexOf(']') - 1;
  return { text: marked.replace('[', '').replace(']', ''), start, end };
}

function mark(text: string, start: number, end: number): string {
  if (start === end) return `${text.slice(0, start)}|${text.slice(start)}`;
  return `${text.slice(0, start)}[${text.slice(start, end)}]${text.slice(end)}`;
}

describe('toggleFormat', () => {
  it.each<[string, FormatMarker, string, string]>([
    ['caret in a bold word removes both pairs', '**', 'say **he|llo** now', 'say [hello] now'],
    ['caret in a plain word makes it bold', '**', 'say he|llo now', 'say **[hello]** now'],
    ['caret between two spaces inserts an italic pair', '*', 'a | b', 'a *|* b'],
    ['empty text gets the pair with the caret inside', '**', '|', '**|**'],
    ['a whole bullet line keeps its bullet outside the marks', '**', '[- buy milk]', '- **[buy milk]**'],
    ['a numbered line keeps its number outside', '==', '[2) call Ann]', '2) ==[call Ann]=='],
    ['a line wrapped around its bullet is unwrapped', '**', '[**- buy milk**]', '- [buy milk]'],
    ['a selection ending with its only line feed drops it', '**', '[one\n]two', '**[one]**\ntwo'],
    ['italic on a bold-italic run leaves it bold', '*', '***[word]***', '**[word]**'],
    ['italic off on an italic word', '*', 'an *[ital]* word', 'an [ital] word'],
    ['italic on inside bold wraps again', '*', '**[bold]**', '***[bold]***'],
    ['highlight off', '==', 'a ==[lit]== b', 'a [lit] b'],
    ['highlight on several lines marks each line after its prefix', '==', '[- one\n\ntwo]', '[- ==one==\n\n==two==]'],
    ['highlight on several marked lines unmarks them', '==', '[- ==one==\n==two==]', '[- one\ntwo]'],
    ['a caret on marks only inserts a pair', '**', 'x **|** y', 'x ****|**** y']
  ])('%s', (_name, marker, before, after) => {
    const { text, start, end } = parse(before);
    const result = toggleFormat(text, { start, end }, marker);
    expect(mark(result.text, result.start, result.end)).toBe(after);
  });
});

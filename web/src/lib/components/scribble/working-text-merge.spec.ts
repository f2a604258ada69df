import { describe, expect, it } from 'vitest';
import { mergeWorkingText } from './working-text-merge';

// A text with the caret (or a selection) marked: "|" for a caret, "[" and "]" around a selection.
function marked(text: string): { text: string; start: number; end: number } {
  const start = text.search(/[|[]/);
  const plain = text.replace(/[|[\]]/g, '');
  if (start < 0) return { text: plain, start: -1, end: -1 };
  const end = text.includes('[') ? text.indexOf(']') - 1 : start;
  return { text: plain, start, end };
}

function lines(...texts: string[]): string {
  return texts.join('\n');
}

describe('mergeWorkingText', () => {
  it.each([
    {
      name: 'a quick capture at the top of the Inbox while the user types on a later line',
      base: lines('older note', 'second'),
      mine: lines('older note', 'second and more|'),
      theirs: lines('buy milk', 'call Sam', 'older note', 'second'),
      merged: lines('buy milk', 'call Sam', 'older note', 'second and more|')
    },
    {
      name: 'a quick capture at the top while the user types on the first line',
      base: lines('older note', 'second'),
      mine: lines('older| note', 'second'),
      theirs: lines('buy milk', 'older note', 'second'),
      merged: lines('buy milk', 'older| note', 'second')
    },
    {
      name: 'another device appends a line while the user types at the end of the last one',
      base: lines('one', 'two'),
      mine: lines('one', 'two and three|'),
      theirs: lines('one', 'two', 'four'),
      merged: lines('one', 'two and three|', 'four')
    },
    {
      name: 'both change the same line differently: both versions stay',
      base: lines('a', 'shared line', 'z'),
      mine: lines('a', 'shared line, mine|', 'z'),
      theirs: lines('a', 'shared line, theirs', 'z'),
      merged: lines('a', 'shared line, mine|', 'shared line, theirs', 'z')
    },
    {
      name: 'the other side changes the line below the one the user types on: each change once',
      base: lines('a', 'b', 'c'),
      mine: lines('a', 'b typed|', 'c'),
      theirs: lines('a', 'b', 'c elsewhere'),
      merged: lines('a', 'b typed|', 'c elsewhere')
    },
    {
      name: 'the other side removes the line above the one the user types on: it stays removed',
      base: lines('a', 'b', 'c'),
      mine: lines('a', 'b', 'c typed|'),
      theirs: lines('a', 'c'),
      merged: lines('a', 'c typed|')
    },
    {
      name: 'the other side removes the line the user is changing: the user’s line stays',
      base: lines('keep', 'edited', 'tail'),
      mine: lines('keep', 'edited here|', 'tail'),
      theirs: lines('keep', 'tail'),
      merged: lines('keep', 'edited here|', 'tail')
    },
    {
      name: 'both add the same line: it is there once',
      base: lines('a'),
      mine: lines('a', 'same|'),
      theirs: lines('a', 'same'),
      merged: lines('a', 'same|')
    },
    {
      name: 'changes far apart both apply, with a selection across the user’s lines',
      base: lines('1', '2', '3', '4', '5'),
      mine: lines('1', '[2 typed', '3]', '4', '5'),
      theirs: lines('1', '2', '3', '4', '5 elsewhere'),
      merged: lines('1', '[2 typed', '3]', '4', '5 elsewhere')
    },
    {
      name: 'no typing: the stored text is taken and the caret stays on its character',
      base: lines('alpha', 'beta'),
      mine: lines('alpha', 'be|ta'),
      theirs: lines('new', 'alpha', 'beta'),
      merged: lines('new', 'alpha', 'be|ta')
    },
    {
      name: 'no typing: the caret’s line rewritten elsewhere keeps the caret on its column',
      base: lines('alpha', 'beta'),
      mine: lines('alpha', 'bet|a'),
      theirs: lines('alpha', 'BETA rewritten'),
      merged: lines('alpha', 'BET|A rewritten')
    },
    {
      name: 'no typing: the caret’s line removed elsewhere puts the caret at the start of the next line',
      base: lines('alpha', 'beta', 'gamma'),
      mine: lines('alpha', 'be|ta', 'gamma'),
      theirs: lines('alpha', 'gamma'),
      merged: lines('alpha', '|gamma')
    },
    {
      name: 'the whole text replaced (a restore) with the caret past its end',
      base: lines('a long text', 'of two lines'),
      mine: lines('a long text', 'of two lines|'),
      theirs: 'short',
      merged: 'short|'
    },
    {
      name: 'the echo of the user’s own save changes nothing',
      base: 'before',
      mine: 'before and aft|er',
      theirs: 'before and after',
      merged: 'before and aft|er'
    }
  ])('$name', ({ base, mine, theirs, merged }) => {
    const from = marked(mine);
    const expected = marked(merged);
    const result = mergeWorkingText(base, from.text, theirs);
    expect(result.text).toBe(expected.text);
    expect([result.mapOffset(from.start), result.mapOffset(from.end)]).toEqual([expected.start, expected.end]);
  });
});

import { describe, expect, it } from 'vitest';
import { parseMarkdownBlocks, type Align, type MarkdownBlock } from './blocks';

const p = (...lines: string[]): MarkdownBlock => ({ type: 'paragraph', lines });
const table = (syntax: 'pipe' | 'space', header: string[], rows: string[][], align: Align[] = header.map(() => null)) =>
  ({ type: 'table', syntax, header, align, rows }) as MarkdownBlock;

describe('parseMarkdownBlocks', () => {
  // [case, source, blocks]
  it.each<[string, string, MarkdownBlock[]]>([
    ['a blank text gives no blocks', '  \n\t\n', []],
    ['"\\r\\n" and "\\r" are line breaks', 'a\r\nb\rc', [p('a', 'b', 'c')]],
    ['heading with its marker', '  ## Plan the week', [{ type: 'heading', level: 2, marker: '  ## ', content: 'Plan the week' }]],
    ['"#" glued to a word is an ink tag, not a heading', '#ember call', [p('#ember call')]],
    ['seven hashes are no heading', '####### x', [p('####### x')]],
    ['a hash and nothing after is no heading', '#', [p('#')]],
    ['rules of each kind', '---\n***\n___', [{ type: 'hr', source: '---' }, { type: 'hr', source: '***' }, { type: 'hr', source: '___' }]],
    ['two dashes are text', '--', [p('--')]],
    [
      'a fence with a language, taken raw',
      '```ts\n**not bold**\n| a | b |\n```\nafter',
      [
        { type: 'code', language: 'ts', lines: ['**not bold**', '| a | b |'], fence: { open: '```ts', close: '```' } },
        p('after')
      ]
    ],
    [
      'an unclosed fence runs to the end',
      'x\n```\n# not a heading\n\n- nor a list',
      [p('x'), { type: 'code', language: null, lines: ['# not a heading', '', '- nor a list'], fence: { open: '```', close: null } }]
    ],
    [
      'a pipe table with alignments and ragged rows',
      '| Name | Qty | Note |\n|:---|---:|:---:|\n| tea | 2 |\n| milk | 1 | cold | extra |',
      [table('pipe', ['Name', 'Qty', 'Note'], [['tea', '2'], ['milk', '1', 'cold', 'extra']], ['left', 'right', 'center'])]
    ],
    ['a pipe table without outer pipes and without rows', 'a | b\n--- | ---', [table('pipe', ['a', 'b'], [])]],
    ['one alignment column makes no table', '| a |\n|---|', [p('| a |', '|---|')]],
    ['a blank line ends a pipe table', '| a | b |\n|---|---|\n| 1 | 2 |\n\n| 3 | 4 |', [
      table('pipe', ['a', 'b'], [['1', '2']]),
      p('| 3 | 4 |')
    ]],
    [
      'a space table pads short rows',
      'Name  Qty  Note\ntea  2  hot\nmilk  1',
      [table('space', ['Name', 'Qty', 'Note'], [['tea', '2', 'hot'], ['milk', '1', '']])]
    ],
    [
      'space-table cells hold runs of single blanks; tabs and wide spaces separate',
      'first name\tlast name\u3000\u3000city\nAnn Lee  Park  Old Town',
      [table('space', ['first name', 'last name', 'city'], [['Ann Lee', 'Park', 'Old Town']])]
    ],
    ['two lines of two cells make no space table', 'a  b\nc  d', [p('a  b', 'c  d')]],
    [
      'lists of each kind, split where the kind changes',
      '- milk\n*  eggs\n+ tea\n1. one\n2) two',
      [
        { type: 'list', ordered: false, items: ['milk', 'eggs', 'tea'], markers: ['- ', '*  ', '+ '] },
        { type: 'list', ordered: true, items: ['one', 'two'], markers: ['1. ', '2) '] }
      ]
    ],
    ['a bullet without text is a paragraph', '-', [p('-')]],
    [
      'a paragraph stops before a heading, a fence, a rule and a list item',
      'a\n# h\nb\n```\nc\n```\nd\n---\ne\n- f',
      [
        p('a'),
        { type: 'heading', level: 1, marker: '# ', content: 'h' },
        p('b'),
        { type: 'code', language: null, lines: ['c'], fence: { open: '```', close: '```' } },
        p('d'),
        { type: 'hr', source: '---' },
        p('e'),
        { type: 'list', ordered: false, items: ['f'], markers: ['- '] }
      ]
    ],
    ['a paragraph stops before a table', 'intro\n| a | b |\n|---|---|', [p('intro'), table('pipe', ['a', 'b'], [])]],
    ['markers at line ends stay in the line', 'ends with **\nand ==', [p('ends with **', 'and ==')]]
  ])('%s', (_case, source, blocks) => {
    expect(parseMarkdownBlocks(source)).toEqual(blocks);
  });

  it('keeps blank lines as blocks only when asked', () => {
    expect(parseMarkdownBlocks('a\n\n  \nb', { preserveBlankLines: true })).toEqual([
      p('a'),
      { type: 'blank' },
      { type: 'blank' },
      p('b')
    ]);
    expect(parseMarkdownBlocks('a\n\n  \nb')).toEqual([p('a'), p('b')]);
  });
});

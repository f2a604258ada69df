import { describe, expect, it } from 'vitest';
import { parseInlineMarks, type InlineNode } from './inline';

const t = (text: string): InlineNode => ({ type: 'text', text });
const code = (text: string): InlineNode => ({ type: 'code', text });
const strong = (...children: InlineNode[]): InlineNode => ({ type: 'strong', children });
const em = (...children: InlineNode[]): InlineNode => ({ type: 'em', children });
const mark = (...children: InlineNode[]): InlineNode => ({ type: 'mark', children });

describe('parseInlineMarks', () => {
  it.each<[string, string, InlineNode[]]>([
    ['plain text is one node', 'just words', [t('just words')]],
    ['strong', 'a **big** day', [t('a '), strong(t('big')), t(' day')]],
    ['mark with em inside', '==see *this*==', [mark(t('see '), em(t('this')))]],
    ['asterisks inside code are code text', '`a*b*c` d', [code('a*b*c'), t(' d')]],
    ['a lone asterisk stays text', '2 * 3', [t('2 * 3')]],
    ['an unclosed == stays text', 'a == b', [t('a == b')]],
    ['no em when the inside starts or ends with a space', '* a* and *b *', [t('* a* and *b *')]],
    ['an unclosed ** leaves a literal asterisk before an em', '**a*', [t('*'), em(t('a'))]],
    ['the first closing marker closes', '**a** b**', [strong(t('a')), t(' b**')]],
    ['an unclosed backtick is text', 'it`s', [t('it`s')]],
    ['empty code', '``', [code('')]],
    ['markers at the line end stay text', 'done **', [t('done **')]],
    ['nothing is parsed inside code', '`**x**`', [code('**x**')]]
  ])('%s', (_case, source, nodes) => {
    expect(parseInlineMarks(source)).toEqual(nodes);
  });
});

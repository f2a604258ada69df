import { describe, expect, it } from 'vitest';
import { plainText } from './plain-text';

describe('plainText', () => {
  it.each<[string, string, string]>([
    ['a bullet item', '- pears', 'pears'],
    ['other bullets and indentation', '  * milk\n+ eggs', 'milk\neggs'],
    ['numbered items', '1. first\n2) second', 'first\nsecond'],
    ['a heading', '## Trip to the coast', 'Trip to the coast'],
    ['strong, em, mark and code', '**an important thing** and *this* ==now== `npm ci`', 'an important thing and this now npm ci'],
    ['marks inside a list item', '- **call** the vet', 'call the vet'],
    ['a checkbox after a bullet', '- [ ] buy milk\n- [x] pay rent', 'buy milk\npay rent'],
    ['a checkbox alone', '[ ] buy milk', 'buy milk'],
    ['a quote', '> keep calm\n>> and carry on', 'keep calm\nand carry on'],
    ['a quoted list item', '> - pears', 'pears'],
    ['a code block keeps its text, not its fences', '```js\nlet a = *b*;\n```', 'let a = *b*;'],
    ['a rule is no text', 'above\n\n***\nbelow', 'above\n\nbelow'],
    ['a pipe table keeps its cells as typed, without marks', '| a | **b** |\n|---|---|\n| 1 | 2 |', '| a | b |\n|---|---|\n| 1 | 2 |'],
    ['characters that are no marks stay', '2 * 3 = 6, E=mc2 and it`s 5 - 3', '2 * 3 = 6, E=mc2 and it`s 5 - 3'],
    ['an ink tag is no heading', '#ember call mum', '#ember call mum'],
    ['a heading keeps the ink tag after its hashes', '# #ember call mum friday', '#ember call mum friday'],
    ['a bullet without text is text', '-', '-'],
    ['a checkbox without text stays', '- [ ]', '[ ]'],
    ['line endings become "\\n"', '- a\r\n- b\rc', 'a\nb\nc']
  ])('%s', (_case, source, plain) => {
    expect(plainText(source)).toBe(plain);
  });
});

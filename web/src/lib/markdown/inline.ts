// The notes pad's markdown dialect, inline level: `code`, **strong**, ==mark== and *em*, read left
// to right. The closing marker is always the first one after the opening; a marker that is not
// closed is ordinary text (the dialect has no escapes).

export type InlineNode =
  | { type: 'text'; text: string }
  | { type: 'code'; text: string }
  | { type: 'strong'; children: InlineNode[] }
  | { type: 'mark'; children: InlineNode[] }
  | { type: 'em'; children: InlineNode[] };

const WHITESPACE = /\s/;

export function parseInlineMarks(text: string): InlineNode[] {
  const nodes: InlineNode[] = [];
  let plainStart = 0;
  let at = 0;

  const flushText = (end: number) => {
    if (end > plainStart) nodes.push({ type: 'text', text: text.slice(plainStart, end) });
  };
  const take = (node: InlineNode, next: number) => {
    flushText(at);
    nodes.push(node);
    at = next;
    plainStart = next;
  };

  while (at < text.length) {
    const char = text[at];
    if (char === '`') {
      const close = text.indexOf('`', at + 1);
      if (close >= 0) {
        take({ type: 'code', text: text.slice(at + 1, close) }, close + 1);
        continue;
      }
    } else if (char === '*' || char === '=') {
      if (text[at + 1] === char) {
        const close = text.indexOf(char + char, at + 2);
        if (close >= 0) {
          const children = parseInlineMarks(text.slice(at + 2, close));
          take(char === '*' ? { type: 'strong', children } : { type: 'mark', children }, close + 2);
          continue;
        }
      }
      if (char === '*') {
        const close = text.indexOf('*', at + 1);
        const inside = close >= 0 ? text.slice(at + 1, close) : '';
        if (inside !== '' && !WHITESPACE.test(inside[0]) && !WHITESPACE.test(inside[inside.length - 1])) {
          take({ type: 'em', children: parseInlineMarks(inside) }, close + 1);
          continue;
        }
      }
    }
    at += 1;
  }
  flushText(text.length);
  return nodes;
}

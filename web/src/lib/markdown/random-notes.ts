// Seeded random note texts for property tests: lines made of the dialect's pieces (fences, rules,
// headings, list markers, table rows, marks, ink tags, dates) so that every rule meets every other.

const PIECES = [
  '', '', '  ', 'plain words', '# Heading', '## **bold** title', '#ember note', '- item', '* item *em*', '1. first',
  '2) second', '```', '```js', '---', '***', '| a | b |', '|---|:---:|', '| 1 | 2 | 3 |', 'x  y  z', 'p  q',
  'one\ttwo\tthree', 'call mom tomorrow 3pm', 'a **b** ==c== `d` *e*', 'open ** and ==', '<img src=x onerror=alert(1)>',
  '  indented text', '#sky #notanink'
];

/** A generator of numbers in [0, 1) from a 32-bit seed (mulberry32). */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function randomNote(random: () => number, maxLines = 24): string {
  const count = 1 + Math.floor(random() * maxLines);
  const lines: string[] = [];
  for (let index = 0; index < count; index += 1) lines.push(PIECES[Math.floor(random() * PIECES.length)]);
  return lines.join('\n');
}

// The note page both markdown benchmarks render: a mix of every kind of block and mark the pad
// writes, repeated to the wanted number of lines.

const SAMPLE = [
  '# Week plan',
  'Call the **dentist** tomorrow at 3pm #ember and move the ==review== to friday.',
  'Notes from the `sync` meeting: keep *queues* short, ship the fix next week.',
  '',
  '- buy oat milk',
  '- water the plants #forest',
  '- pay rent 1/5',
  '',
  '| Task | Owner | Due |',
  '|:---|:---:|---:|',
  '| Draft | Ann | Mar 3 |',
  '| Review | Bob | Mar 5 |',
  '',
  'Item  Qty  Price',
  'Tea  2  4.50',
  'Milk  1  1.20',
  '',
  '```ts',
  'const total = items.reduce((sum, item) => sum + item.price, 0);',
  '```',
  '---',
  '1. read the draft',
  '2. answer the mail',
  'A longer plain paragraph line with nothing special in it at all, just words to read.',
  ''
];

export function notePage(lines: number): string {
  const out: string[] = [];
  while (out.length < lines) out.push(...SAMPLE);
  return out.slice(0, lines).join('\n');
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

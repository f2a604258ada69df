// Speed of the notes pad's markdown (not a test: it prints figures). Parses and renders a note
// page of 5,000 and of 50,000 lines through the preview component, beside the markdown-it
// package rendering the same text; prints the medians, their ratios and the time per line, which
// should stay about the same from the small page to the large one. Both sides do the same work:
// text in, one HTML string out. Ours goes through Svelte's server renderer (so the figure is the
// parse, the ink and date highlighting and the writing of every element and text, plus the
// hydration comments Svelte adds); markdown-it does no highlighting. Then times one incremental
// re-parse after a one-character edit in the middle of the 5,000-line page (goal: under 4 ms, so
// typing never drops a frame).
//
// Run: npm run bench:markdown (vite-node, every module compiled for the server renderer, and with
// NODE_ENV=production so components compile as in the app's build: a development build checks
// the nesting of every element it writes, which would be timed too)
import MarkdownIt from 'markdown-it';
import { render } from 'svelte/server';
import MarkdownPreview from '$lib/components/markdown/MarkdownPreview.svelte';
import { parseBlocksFull, reparseBlocks } from './incremental';
import { parseInlineMarks } from './inline';
import { median, notePage } from './bench-note';

function time(runs: number, run: () => unknown): number {
  run(); // warm up
  const samples: number[] = [];
  for (let index = 0; index < runs; index += 1) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const markdownIt = new MarkdownIt();
const ms = (value: number) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;

// The parse alone: blocks, then the inline marks of every line (what the renderer adds on top is
// building the elements and finding ink tags and date phrases in the text).
function parseOnly(text: string): number {
  let nodes = 0;
  for (const line of text.split('\n')) nodes += parseInlineMarks(line).length;
  return parseBlocksFull(text).blocks.length + nodes;
}

if (process.env.NODE_ENV !== 'production') console.warn('NODE_ENV is not production: components run their development checks');
console.log('lines    ours (default)   ours (scribble)   markdown-it   markdown-it / ours (default, scribble)   ours per 1,000 lines   ours, parse only');
for (const [lines, runs] of [[5_000, 21], [50_000, 7]] as const) {
  const text = notePage(lines);
  const ours = time(runs, () => render(MarkdownPreview, { props: { source: text } }).body);
  const scribble = time(runs, () => render(MarkdownPreview, { props: { source: text, variant: 'scribble' } }).body);
  const theirs = time(runs, () => markdownIt.render(text));
  const parsing = time(runs, () => parseOnly(text));
  console.log(
    `${String(lines).padEnd(8)} ${ms(ours).padEnd(16)} ${ms(scribble).padEnd(17)} ${ms(theirs).padEnd(13)} ${`${(theirs / ours).toFixed(2)}, ${(theirs / scribble).toFixed(2)}`.padEnd(40)} ${ms((ours / lines) * 1000).padEnd(22)} ${ms(parsing)}`
  );
}

// One keystroke in the middle of the 5,000-line page: a character typed and then taken back.
const page = notePage(5_000);
const middle = page.indexOf('\n', page.length >> 1) - 10;
const edited = page.slice(0, middle) + 'x' + page.slice(middle);
const before = parseBlocksFull(page, { preserveBlankLines: true });
const after = reparseBlocks(before, edited);
const full = time(21, () => parseBlocksFull(edited, { preserveBlankLines: true }));
const incremental = time(201, () => {
  reparseBlocks(before, edited);
  reparseBlocks(after, page);
});
console.log(`\n5,000 lines, one character typed in the middle: full re-parse ${ms(full)}, incremental re-parse ${ms(incremental / 2)} (goal < 4 ms)`);

import { describe, expect, it } from 'vitest';
import { parseBlocksFull, reparseBlocks, reparseEdit } from './incremental';
import { randomNote, seededRandom } from './random-notes';

// One random edit: insert, delete or replace a few characters (line breaks and markers included).
function edit(text: string, random: () => number): string {
  const at = Math.floor(random() * (text.length + 1));
  const inserts = ['\n', '`', '```\n', '|', '  ', '#', '-', 'a', '\n\n', '---\n'];
  const kind = random();
  if (kind < 0.4) return text.slice(0, at) + inserts[Math.floor(random() * inserts.length)] + text.slice(at);
  if (kind < 0.7) return text.slice(0, at) + text.slice(at + 1 + Math.floor(random() * 4));
  return text.slice(0, at) + 'z' + text.slice(at + 1);
}

describe('reparseBlocks', () => {
  it.each([false, true])('gives what a full parse gives after every random edit (blank lines kept: %s)', (preserveBlankLines) => {
    const random = seededRandom(preserveBlankLines ? 7 : 11);
    for (let round = 0; round < 300; round += 1) {
      let text = randomNote(random, 40);
      let parse = parseBlocksFull(text, { preserveBlankLines });
      for (let step = 0; step < 5; step += 1) {
        text = edit(text, random);
        parse = reparseBlocks(parse, text);
        const full = parseBlocksFull(text, { preserveBlankLines });
        expect(parse.blocks, JSON.stringify(text)).toEqual(full.blocks);
      }
    }
  });

  it('keeps the untouched blocks themselves, so their rendering is reused', () => {
    const lines = Array.from({ length: 60 }, (_, index) => (index % 3 === 2 ? '' : `line ${index}`));
    const before = parseBlocksFull(lines.join('\n'));
    lines[30] = 'line 30 edited';
    const after = reparseBlocks(before, lines.join('\n'));
    expect(after.blocks[0].block).toBe(before.blocks[0].block);
    expect(after.blocks.at(-1)!.block).toBe(before.blocks.at(-1)!.block);
    expect(after.blocks[10].block).toEqual({ type: 'paragraph', lines: ['line 30 edited', 'line 31'] });
    expect(after.blocks[11].block).toBe(before.blocks[11].block);
  });

  it('reopens everything after a fence opened in the middle', () => {
    const before = parseBlocksFull('a\n\nb\n\n# c\n\n- d');
    const after = reparseBlocks(before, 'a\n```\nb\n\n# c\n\n- d');
    expect(after.blocks.map((scanned) => scanned.block.type)).toEqual(['paragraph', 'code']);
  });
});

describe('reparseEdit', () => {
  it('gives what a full parse gives when told which lines a random edit replaced', () => {
    const random = seededRandom(23);
    for (let round = 0; round < 300; round += 1) {
      let lines = randomNote(random, 40).split('\n');
      let parse = parseBlocksFull(lines.join('\n'), { preserveBlankLines: true });
      for (let step = 0; step < 5; step += 1) {
        // Replace a run of lines by the lines of an edited copy of them, as an editor holding a few lines does.
        const first = Math.floor(random() * lines.length);
        const removed = Math.min(lines.length - first, 1 + Math.floor(random() * 4));
        const replaced = edit(lines.slice(first, first + removed).join('\n'), random).split('\n');
        lines = [...lines.slice(0, first), ...replaced, ...lines.slice(first + removed)];
        parse = reparseEdit(parse, lines, { first, removed, added: replaced.length });
        expect(parse.blocks, JSON.stringify(lines)).toEqual(parseBlocksFull(lines.join('\n'), { preserveBlankLines: true }).blocks);
      }
    }
  });
});

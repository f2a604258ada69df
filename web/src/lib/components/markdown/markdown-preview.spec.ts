// The preview's markup as the server renderer writes it, read back into a DOM: the class and
// attribute contract the editor relies on, the scribble variant's one row per source line, and
// hostile text that must stay text.
import { JSDOM } from 'jsdom';
import { render } from 'svelte/server';
import { describe, expect, it } from 'vitest';
import { randomNote, seededRandom } from '$lib/markdown/random-notes';
import type { TableSelection } from '$lib/markdown/table-selection';
import MarkdownPreview from './MarkdownPreview.svelte';

interface PreviewProps {
  source?: string;
  emptyHint?: string;
  inkCount?: number;
  variant?: 'default' | 'scribble';
  tableSelection?: TableSelection | null;
}

const { document } = new JSDOM('').window;

function preview(props: PreviewProps): Element {
  const { body } = render(MarkdownPreview, { props });
  const holder = document.createElement('div');
  holder.innerHTML = body;
  const root = holder.querySelector('.md-preview');
  if (!root) throw new Error('no preview root');
  return root;
}

// The text of each rendered row of a scribble preview, in order; a table row is its cells' texts
// joined by " | ", and a pipe header counts twice (it covers the alignment line as well).
function renderedRows(root: Element): string[] {
  const rows: string[] = [];
  for (const block of root.children) {
    if (block.matches('.md-preview__table-wrap')) {
      const cells = (row: Element) => [...row.children].map((cell) => cell.textContent ?? '').join(' | ');
      const header = block.querySelector('thead tr')!;
      rows.push(cells(header));
      if (block.getAttribute('data-syntax') === 'pipe') rows.push(cells(header));
      for (const row of block.querySelectorAll('tbody tr')) rows.push(cells(row));
    } else if (block.matches('ul, ol')) {
      for (const item of block.children) rows.push(item.textContent ?? '');
    } else if (block.matches('pre')) {
      rows.push(...(block.textContent ?? '').split('\n'));
    } else if (block.matches('p.md-preview__p:not(.md-preview__p--blank)')) {
      let row = '';
      for (const node of block.childNodes) {
        if (node.nodeName === 'BR') {
          rows.push(row);
          row = '';
        } else if (node.nodeType !== node.COMMENT_NODE) row += node.textContent ?? '';
      }
      rows.push(row);
    } else {
      rows.push(block.textContent ?? '');
    }
  }
  return rows;
}

describe('MarkdownPreview in the scribble variant', () => {
  it('keeps exactly one row per source line, with the line\'s own text outside tables', () => {
    const random = seededRandom(2026);
    for (let round = 0; round < 150; round += 1) {
      const source = randomNote(random);
      if (source.trim() === '') continue;
      const lines = source.split('\n');
      const rows = renderedRows(preview({ source, variant: 'scribble', inkCount: 8 }));
      expect(rows.length, JSON.stringify(source)).toBe(lines.length);
      rows.forEach((row, index) => {
        if (row.includes(' | ') || lines[index].includes('|') || /\S {2,}\S|\t/.test(lines[index])) return; // table rows
        // A blank line outside a fence is an empty row; every other row holds its line exactly.
        const expected = row === '' && lines[index].trim() === '' ? '' : lines[index];
        expect(row, JSON.stringify(source)).toBe(expected);
      });
    }
  }, 60_000);

  it('gives a fence and a rule a row of their own, their backticks and asterisks as hidden markers', () => {
    const root = preview({ source: 'a\n```js\nx = 1\n```\n---\n***', variant: 'scribble' });
    const pre = root.querySelector('pre.md-preview__pre')!;
    expect(pre.getAttribute('data-lang')).toBe('js');
    expect(pre.textContent).toBe('```js\nx = 1\n```');
    expect([...pre.querySelectorAll('.md-preview__md-marker')].map((span) => [span.textContent, span.getAttribute('aria-hidden')])).toEqual([
      ['```', 'true'],
      ['```', 'true']
    ]);
    // A rule's asterisks take no width in the editor and are hidden like the fence's backticks.
    const rules = [...root.querySelectorAll('.md-preview__hr-row')];
    expect(rules.map((row) => [row.textContent, [...row.querySelectorAll('.md-preview__md-marker')].map((span) => span.textContent)])).toEqual([
      ['---', []],
      ['***', ['***']]
    ]);
    expect(rules.every((row) => row.querySelector('hr.md-preview__hr'))).toBe(true);
  });

  it('wraps each mark in its marker characters, in hidden marker spans', () => {
    const root = preview({ source: '## a **b** *c* ==d== `e`', variant: 'scribble' });
    const heading = root.querySelector('h2.md-preview__h.md-preview__h--2')!;
    expect(heading.textContent).toBe('## a **b** *c* ==d== `e`');
    expect([...heading.querySelectorAll('.md-preview__md-marker')].map((span) => span.textContent)).toEqual([
      '## ', '**', '**', '*', '*', '==', '==', '`', '`'
    ]);
    expect(heading.querySelector('strong')?.textContent).toBe('b');
    expect(heading.querySelector('em')?.textContent).toBe('c');
    expect(heading.querySelector('mark.md-preview__mark')?.textContent).toBe('d');
    expect(heading.querySelector('code')?.textContent).toBe('e');
  });

  it('puts each table\'s raw source first and pairs tables with their index', () => {
    const source = '```\n| x | y |\n|---|---|\n```\n| a | b |\n|---|---|\n| 1 | 2 |\n\nk  l  m\nn  o';
    const wraps = [...preview({ source, variant: 'scribble' }).querySelectorAll('.md-preview__table-wrap')];
    expect(wraps.map((wrap) => [wrap.getAttribute('data-syntax'), wrap.getAttribute('data-table-index')])).toEqual([
      ['pipe', '0'],
      ['space', '1']
    ]);
    expect(wraps[0].querySelector('pre.md-preview__table-raw')?.textContent).toBe('| a | b |\n|---|---|\n| 1 | 2 |');
    expect([...wraps[1].querySelectorAll('tbody td')].map((cell) => cell.textContent)).toEqual(['n', 'o', '']);
  });

  it('hides the marks in a table\'s raw source, which still holds every character', () => {
    const source = '| **a** | `b|c` |\n|---|---|\n| *1* 2 * 3 | ==4== |';
    const raw = preview({ source, variant: 'scribble' }).querySelector('pre.md-preview__table-raw')!;
    expect(raw.textContent).toBe(source);
    expect([...raw.querySelectorAll('.md-preview__md-marker')].map((span) => span.textContent)).toEqual(['**', '**', '`', '`', '*', '*', '==', '==']);
    expect([...raw.querySelectorAll('strong, em, mark')].map((mark) => [mark.nodeName, mark.textContent])).toEqual([
      ['STRONG', 'a'],
      ['EM', '1'],
      ['MARK', '4']
    ]);
  });
});

describe('MarkdownPreview in the default variant', () => {
  it.each([
    ['a blank source shows the hint', '   ', 'Nothing to preview yet.'],
    ['an empty source shows the hint', '', 'Nothing to preview yet.']
  ])('%s', (_case, source, hint) => {
    const root = preview({ source });
    expect(root.className).toBe('md-preview md-preview--default');
    expect(root.getAttribute('aria-label')).toBe('Markdown preview');
    expect(root.querySelector('p.md-preview__empty')?.textContent).toBe(hint);
  });

  it('renders fences and rules without marker rows and keeps no blank lines', () => {
    const root = preview({ source: '```\ncode\n```\n\n---\n\n- a\n1. b' });
    expect([...root.children].map((child) => child.tagName.toLowerCase() + '.' + child.className)).toEqual([
      'pre.md-preview__pre',
      'hr.md-preview__hr',
      'ul.md-preview__list',
      'ol.md-preview__list'
    ]);
    expect(root.querySelector('pre')?.textContent).toBe('code');
    expect(root.querySelector('li.md-preview__li')?.textContent).toBe('a');
    expect(root.querySelector('.md-preview__md-marker')).toBeNull();
  });

  it('puts a br between a paragraph\'s lines', () => {
    const html = preview({ source: 'one\ntwo' }).querySelector('p.md-preview__p')!.innerHTML;
    expect(html.replace(/<!--.*?-->/g, '')).toBe('one<br>two');
  });

  it('renders a pipe table without rows as a header only, aligned', () => {
    const table = preview({ source: '| a | b |\n|:---:|---:|' }).querySelector('table.md-preview__table')!;
    expect([...table.querySelectorAll('th')].map((cell) => [cell.getAttribute('style'), cell.getAttribute('title')])).toEqual([
      ['text-align: center;', 'a'],
      ['text-align: right;', 'b']
    ]);
    expect(table.querySelectorAll('tbody tr')).toHaveLength(0);
  });
});

describe('text marks', () => {
  it.each([
    ['a tag naming an ink of the palette starts the line', '#ember call mom', [['ink', '#ember']]],
    ['a date phrase before a tag: both marked', 'call mom tomorrow #lagoon', [['date', 'tomorrow'], ['ink', '#lagoon']]],
    ['an ink outside the palette of four is plain', '#sky later', []],
    ['"#" and a digit is no tag', '#1 priority', []],
    ['"#" glued to a word is no tag', 'issue#ember', []]
  ])('%s', (_case, source, marks) => {
    const root = preview({ source, inkCount: 4 });
    const found = [...root.querySelectorAll('.scribble__ink-match, .scribble__smart-match')].map((span) => [
      span.classList.contains('scribble__ink-match') ? 'ink' : 'date',
      span.textContent
    ]);
    expect(found).toEqual(marks);
  });

  it('sets the ink swatch on the tag', () => {
    const span = preview({ source: '#ember', inkCount: 4 }).querySelector('.scribble__ink-match')!;
    expect(span.getAttribute('style')).toBe('--ink-mark: #FF6B6B;');
  });
});

describe('hostile text', () => {
  it.each(['default', 'scribble'] as const)('stays text in the %s variant', (variant) => {
    const source = '<img src=x onerror=alert(1)>\n# <script>alert(2)</script>\n- [x](javascript:alert(3))\n| <b>a</b> | b |\n|---|---|';
    const root = preview({ source, variant });
    expect(root.querySelectorAll('img, script, a, b')).toHaveLength(0);
    expect(root.textContent).toContain('<img src=x onerror=alert(1)>');
    expect(root.textContent).toContain('<script>alert(2)</script>');
    expect(root.textContent).toContain('[x](javascript:alert(3))');
  });
});

describe('table selection', () => {
  const source = '| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |';
  const classesAt = (selection: TableSelection) => {
    const root = preview({ source, variant: 'scribble', tableSelection: selection });
    return [...root.querySelectorAll('th, td')].map((cell) => {
      const edges = [...cell.classList].filter((name) => name.startsWith('md-preview__cell--sel-')).map((name) => name.slice(22));
      return cell.getAttribute('data-selected') === 'true' ? edges.join(',') || '*' : '.';
    });
  };
  const base: TableSelection = { tableIndex: 0, section: 'body', rowStart: 1, rowEnd: 0, colStart: 2, colEnd: 1, origin: 'cell', includeHeader: false };

  it.each<[string, Partial<TableSelection>, string[]]>([
    ['body cells, given in reverse order', {}, ['.', '.', '.', '.', 'top,left,tl', 'top,right,tr', '.', 'bottom,left,bl', 'bottom,right,br']],
    ['with the header: its cells carry the top edge, body row 0 none', { includeHeader: true }, [
      '.', 'top,left,tl', 'top,right,tr', '.', 'left', 'right', '.', 'bottom,left,bl', 'bottom,right,br'
    ]],
    ['the header alone', { section: 'head', rowStart: 0, rowEnd: 0, colStart: 0, colEnd: 0 }, [
      'top,bottom,left,right,tl,tr,bl,br', '.', '.', '.', '.', '.', '.', '.', '.'
    ]],
    ['another table selects nothing', { tableIndex: 1 }, ['.', '.', '.', '.', '.', '.', '.', '.', '.']]
  ])('%s', (_case, change, expected) => {
    expect(classesAt({ ...base, ...change })).toEqual(expected);
  });
});

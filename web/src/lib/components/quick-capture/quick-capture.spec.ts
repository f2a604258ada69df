// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTask } from '$lib/models/task.fixtures';
import { INBOX_PAGE_ID, type ScribbleWorkspace } from '$lib/models/scribble';
import { onToast } from '$lib/services/toast';
import { isQuickCaptureBlocked, peekLines, peekSegments, submitQuickCapture, type QuickCaptureDeps } from './quick-capture';
import { QuickCaptureHost } from './quick-capture-host.svelte';

function fakeDeps(failure?: Error) {
  const lines: string[][] = [];
  const titles: string[] = [];
  const metrics: [string, Record<string, unknown>][] = [];
  const deps: QuickCaptureDeps = {
    addTask: async (title) => {
      if (failure) throw failure;
      titles.push(title);
      return makeTask(title);
    },
    addLines: (texts, options) => {
      if (failure) throw failure;
      expect(options).toEqual({ position: 'start' });
      lines.push([...texts]);
      return texts.map((text, index) => ({ id: `l${index}`, text, ink: null }));
    },
    logMetric: (kind, metadata) => void metrics.push([kind, metadata])
  };
  return { deps, lines, titles, metrics };
}

describe('submitting a capture', () => {
  it.each([
    ['a\n\n  b  \r\nc', [['a', 'b', 'c']], 3],
    ['  one  ', [['one']], 1],
    [' \n \n', [], 0]
  ])('puts the lines of %j at the top of the Inbox', async (text, added, count) => {
    const { deps, lines, metrics } = fakeDeps();
    expect(await submitQuickCapture(text, 'scribble', deps)).toEqual({ target: 'scribble', linesAdded: count });
    expect(lines).toEqual(added);
    if (count > 0) {
      expect(metrics).toEqual([
        ['scribble_line_created', { source: 'quick_capture', count }],
        ['quick_capture_submitted', { target: 'scribble', lines: count }]
      ]);
    }
  });

  it('makes one task of two lines without reading a date or ink', async () => {
    const { deps, titles, metrics } = fakeDeps();
    await submitQuickCapture('  call mom tomorrow #red\nand dad  ', 'task', deps);
    expect(titles).toEqual(['call mom tomorrow #red\nand dad']);
    expect(metrics).toEqual([['quick_capture_submitted', { target: 'task', hasTask: true, titleLength: 30 }]]);
  });

  const closed = { settings: false, account: false, history: false, welcome: false };
  const doc = (html: string) => {
    const root = document.createElement('div');
    root.innerHTML = html;
    return root;
  };
  it.each([
    ['nothing open', false, closed, '', false],
    ['the card itself open over a modal', true, closed, '<div aria-modal="true"></div>', false],
    ['settings open', false, { ...closed, settings: true }, '', true],
    ['the welcome overlay open', false, { ...closed, welcome: true }, '', true],
    ['another modal dialog', false, closed, '<div aria-modal="true"></div>', true],
    ['only the card overlay', false, closed, '<div aria-modal="true" data-quick-capture-overlay="true"></div>', false]
  ])('blocking with %s', (_name, open, panels, html, blocked) => {
    expect(isQuickCaptureBlocked(open, panels, doc(html))).toBe(blocked);
  });
});

describe('the peek', () => {
  it.each([
    ['**bold** and *it*', [['bold', 'bold'], [' and ', 'plain'], ['it', 'italic']]],
    ['a * b * c', [['a * b * c', 'plain']]],
    ['**a** **b**', [['a', 'bold'], [' ', 'plain'], ['b', 'bold']]],
    ['<b>&amp;</b>', [['<b>&amp;</b>', 'plain']]],
    ['x *a*b* y', [['x ', 'plain'], ['a', 'italic'], ['b* y', 'plain']]]
  ])('marks up %j', (text, segments) => {
    expect(peekSegments(text).map((segment) => [segment.text, segment.style])).toEqual(segments);
  });

  it('lists the first non-blank Inbox lines in page order', () => {
    const workspace = {
      activePageId: INBOX_PAGE_ID,
      pages: [
        { id: 'other', title: 'Other', document: { version: 2, lines: [{ id: 'o', text: 'not me', ink: null }] }, updatedAt: '' },
        {
          id: INBOX_PAGE_ID,
          title: 'Inbox',
          document: { version: 2, lines: ['a', ' ', 'b', 'c'].map((text, index) => ({ id: `${index}`, text, ink: index === 2 ? 'ember' : null })) },
          updatedAt: ''
        }
      ]
    } as unknown as ScribbleWorkspace;
    expect(peekLines(workspace, 2)).toEqual([
      { id: '0', text: 'a', ink: null },
      { id: '2', text: 'b', ink: 'ember' }
    ]);
  });
});

describe('the host', () => {
  let toasts: string[];
  let stop: () => void;
  let scribbleTab: boolean;
  beforeEach(() => {
    vi.useFakeTimers();
    toasts = [];
    scribbleTab = false;
    stop = onToast((message) => toasts.push(message));
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });
  const host = (deps: QuickCaptureDeps) =>
    new QuickCaptureHost(() => ({ settings: false, account: false, history: false, welcome: false }), () => scribbleTab, deps);
  const empty = { querySelector: () => null };

  it('opens on the first press and pulses on the second, keeping the text', async () => {
    const capture = host(fakeDeps().deps);
    capture.trigger(empty);
    capture.change('draft');
    capture.trigger(empty);
    expect(capture.open).toBe(true);
    expect(capture.text).toBe('draft');
    await vi.advanceTimersByTimeAsync(20);
    expect(capture.pulse).toBe(true);
    await vi.advanceTimersByTimeAsync(220);
    expect(capture.pulse).toBe(false);
  });

  it('does not open while quick capture is off', () => {
    const capture = host(fakeDeps().deps);
    capture.enabled = false;
    capture.trigger(empty);
    expect(capture.open).toBe(false);
  });

  it('captures lines, toasts the count and shows the peek for 2.4 s', async () => {
    const { deps } = fakeDeps();
    const capture = host(deps);
    capture.trigger(empty);
    await capture.confirmScribble('one\n\ntwo');
    expect(toasts).toEqual(['Captured 2 scribbles']);
    expect(capture.open).toBe(false);
    expect(capture.peekVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(2399);
    expect(capture.peekVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(capture.peekVisible).toBe(false);
  });

  it('keeps the peek while the pointer is over it and hides it 120 ms after it leaves', async () => {
    const capture = host(fakeDeps().deps);
    await capture.confirmScribble('one');
    expect(toasts).toEqual(['Captured to Scribble']);
    capture.peekPointerEnter();
    await vi.advanceTimersByTimeAsync(5000);
    expect(capture.peekVisible).toBe(true);
    capture.peekPointerLeave();
    await vi.advanceTimersByTimeAsync(119);
    expect(capture.peekVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(capture.peekVisible).toBe(false);
  });

  it('shows no peek while the Scribble tab is open', async () => {
    scribbleTab = true;
    const capture = host(fakeDeps().deps);
    await capture.confirmScribble('one');
    expect(capture.peekVisible).toBe(false);
  });

  it.each([
    ['task', 'Could not add your task. Please try again.', 'Could not add task', 'Failed to save quick capture entry as task:'],
    ['scribble', 'Could not save your scribble. Please try again.', 'Could not save quick capture', 'Failed to save quick capture entry:']
  ] as const)('keeps the card open with the text when the %s capture fails', async (target, message, toast, log) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('disk full');
    const capture = host(fakeDeps(failure).deps);
    capture.trigger(empty);
    capture.change('keep me');
    await (target === 'task' ? capture.confirmTask('keep me') : capture.confirmScribble('keep me'));
    expect([capture.open, capture.text, capture.errorMessage, capture.busy]).toEqual([true, 'keep me', message, false]);
    expect(toasts).toEqual([toast]);
    expect(error).toHaveBeenCalledWith(log, failure);
    error.mockRestore();
  });

  it.each(['task', 'scribble'] as const)('asks for text before a blank %s capture', async (target) => {
    const { deps, titles, lines } = fakeDeps();
    const capture = host(deps);
    capture.trigger(empty);
    await (target === 'task' ? capture.confirmTask('  ') : capture.confirmScribble('\n'));
    expect([capture.open, capture.errorMessage]).toEqual([true, 'Type something before capturing.']);
    expect([titles, lines]).toEqual([[], []]);
  });

  it('adds the task, closes and toasts', async () => {
    const { deps, titles } = fakeDeps();
    const capture = host(deps);
    capture.trigger(empty);
    await capture.confirmTask('buy milk');
    expect([titles, toasts, capture.open]).toEqual([['buy milk'], ['Added task'], false]);
  });
});

// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { locateTables } from '$lib/markdown/tables';
import type { TableSelection } from '$lib/markdown/table-selection';
import { makeTask } from '$lib/models/task.fixtures';
import { onToast } from '$lib/services/toast';
import type { AddTaskOptions } from '$lib/stores/tasks.svelte';
import {
  caretLine,
  promoteFromTextArea,
  promoteTableCells,
  promoteText,
  tableCellsText,
  TASK_PROMOTED_EVENT,
  textAreaPromotion,
  type TaskPromotedDetail
} from './promotion';

// Each zone with its offset in January (minutes behind UTC), to prove the zone took effect.
const ZONES: [string, number][] = [
  ['America/New_York', 300],
  ['Australia/Sydney', -660]
];
const initialZone = process.env.TZ;

type Local = [month: number, day: number, hour: number, minute: number] | null;

// Wednesday 14 January 2026, 10:00 local time; the palette holds four inks.
const TEXTS: [text: string, title: string, due: Local, ink: string | null][] = [
  ['call the bank friday #red', 'call the bank', [1, 16, 9, 0], 'ember'],
  ['standup tomorrow 3pm', 'standup', [1, 15, 15, 0], null],
  ['  water plants  ', 'water plants', null, null],
  ['#lagoon water plants', 'water plants', null, 'lagoon'],
  ['#sky is not in a palette of four', '#sky is not in a palette of four', null, null],
  ['tomorrow', 'tomorrow', [1, 15, 9, 0], null],
  ['#red', '#red', null, 'ember'],
  ['pay rent jan 20 #green', 'pay rent', [1, 20, 9, 0], 'forest'],
  // The marks the pad never shows as text leave the title; the note keeps them.
  ['- pears', 'pears', null, null],
  ['**an important thing** friday #red', 'an important thing', [1, 16, 9, 0], 'ember'],
  ['## Trip to the coast tomorrow', 'Trip to the coast', [1, 15, 9, 0], null],
  ['- [ ] *pay* rent jan 20 #green', 'pay rent', [1, 20, 9, 0], 'forest'],
  ['> ==call== mum', 'call mum', null, null],
  ['- 2 * 3 = 6', '2 * 3 = 6', null, null],
  ['- #lagoon', '#lagoon', null, 'lagoon']
];

function fakeAdd() {
  const calls: { title: string; options: AddTaskOptions | undefined }[] = [];
  const addTask = vi.fn(async (title: string, options?: AddTaskOptions) => {
    calls.push({ title, options });
    return makeTask(title, { id: `task-${calls.length}`, dueDate: options?.dueDate ?? null, ink: options?.ink ?? null });
  });
  return { calls, addTask };
}

for (const [zone, offset] of ZONES) {
  describe(`promoting text in ${zone}`, () => {
    let now: Date;
    beforeAll(() => {
      process.env.TZ = zone;
      expect(new Date(2026, 0, 14).getTimezoneOffset()).toBe(offset);
      now = new Date(2026, 0, 14, 10, 0);
    });
    afterAll(() => {
      process.env.TZ = initialZone;
    });

    it.each(TEXTS)('%j', async (text, title, due, ink) => {
      const { calls, addTask } = fakeAdd();
      await promoteText(text, 'keyboard', { now, inkCount: 4, addTask, logMetric: () => {} });
      const dueDate = due ? new Date(2026, due[0] - 1, due[1], due[2], due[3]).toISOString() : undefined;
      const options = dueDate ? { dueDate, ink } : ink ? { ink } : undefined;
      expect(calls).toEqual([{ title, options }]);
    });

    it('turns two cells of a row into a headed title whose date phrase becomes the due date', async () => {
      const source = '| Task | | Owner |\n| --- | --- | --- |\n| ship it friday | now | Ana |\n| b | c | d |';
      const table = locateTables(source).tables[0];
      const selection: TableSelection = { tableIndex: 0, section: 'body', rowStart: 0, rowEnd: 0, colStart: 0, colEnd: 1, origin: 'cell', includeHeader: false };
      const { calls, addTask } = fakeAdd();
      await promoteTableCells(source, table, selection, { now, inkCount: 4, addTask, logMetric: () => {} });
      expect(calls).toEqual([{ title: 'Task: ship it — now', options: { dueDate: new Date(2026, 0, 16, 9).toISOString(), ink: null } }]);
    });
  });
}

describe('promotion around the task', () => {
  let toasts: string[];
  let stop: () => void;
  beforeEach(() => {
    toasts = [];
    stop = onToast((message) => toasts.push(message));
  });
  afterEach(() => stop());

  it('sends the event, the toast and the metrics, and marks the tip seen', async () => {
    localStorage.clear();
    const events: TaskPromotedDetail[] = [];
    const listener = (event: Event) => events.push((event as CustomEvent<TaskPromotedDetail>).detail);
    window.addEventListener(TASK_PROMOTED_EVENT, listener);
    const metrics: [string, Record<string, unknown>][] = [];
    const { addTask } = fakeAdd();
    await promoteText('call mom tomorrow', 'table', { addTask, logMetric: (kind, data) => void metrics.push([kind, data]) });
    window.removeEventListener(TASK_PROMOTED_EVENT, listener);
    expect(events).toEqual([{ taskId: 'task-1', method: 'table' }]);
    expect(toasts).toEqual(['Task made from table selection']);
    expect(metrics).toEqual([
      ['task_created_from_scribble', { method: 'table', selectionMode: 'table-cell', source: 'scribble-pad', hasSmartDue: true }],
      ['smart_scribble_parsed', { method: 'table', hasDue: true, hadMatch: true }]
    ]);
    expect(localStorage.getItem('scribble.tip.seen')).toBe('true');
  });

  it('reports a plain line as a fallback', async () => {
    const metrics: string[] = [];
    const { addTask } = fakeAdd();
    await promoteText('buy milk', 'keyboard', { addTask, logMetric: (kind, data) => void metrics.push(`${kind} ${JSON.stringify(data)}`) });
    expect(metrics[1]).toBe('smart_scribble_fallback {"method":"keyboard","hasDue":false,"hadMatch":false}');
    expect(toasts).toEqual(['Task made from scribble']);
  });

  it.each([
    ['keyboard', 'Could not make that line into a task.', '[ScribblePad] Failed to make a task from selection:'],
    ['table', 'Could not make that selection into a task.', '[ScribblePad] Failed to make a task from table selection:']
  ] as const)('tells the user when the %s task cannot be made', async (method, toast, log) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('disk full');
    const task = await promoteText('buy milk', method, { addTask: () => Promise.reject(failure), logMetric: () => {} });
    expect(task).toBeUndefined();
    expect(error).toHaveBeenCalledWith(log, failure);
    expect(toasts).toEqual([toast]);
    error.mockRestore();
  });

  it.each(['', '   ', '\n'])('does nothing for the blank text %j', async (text) => {
    const { addTask } = fakeAdd();
    expect(await promoteText(text, 'keyboard', { addTask, logMetric: () => {} })).toBeUndefined();
    expect(addTask).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
  });

  it('never changes the source text', async () => {
    const source = 'first\nbuy milk friday #red\nlast';
    const before = source.slice();
    const { calls, addTask } = fakeAdd();
    await promoteFromTextArea(source, 10, 10, { addTask, logMetric: () => {} });
    expect(source).toBe(before);
    expect(calls[0].title).toBe('buy milk');
  });

  it('gives the single-row toast for cells of two rows and makes no task', async () => {
    const source = '| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |';
    const selection: TableSelection = { tableIndex: 0, section: 'body', rowStart: 0, rowEnd: 1, colStart: 0, colEnd: 0, origin: 'cell', includeHeader: false };
    const { addTask } = fakeAdd();
    await promoteTableCells(source, locateTables(source).tables[0], selection, { addTask, logMetric: () => {} });
    expect(addTask).not.toHaveBeenCalled();
    expect(toasts).toEqual(['Select cells from a single row to make a task.']);
  });
});

describe('what the text area and the cells offer', () => {
  it.each([
    ['a\nbuy milk\nc', 4, 'buy milk'],
    ['a\r\nbuy milk\r\nc', 5, 'buy milk'],
    ['only', 0, 'only'],
    ['end\n', 4, ''],
    ['x\nlast', 6, 'last']
  ])('the caret line of %j at %i is %j', (text, caret, line) => {
    expect(caretLine(text, caret)).toBe(line);
  });

  it.each([
    ['one two three', 4, 4, { text: 'one two three', selectionMode: 'line' }],
    ['one two three', 4, 8, { text: 'two', selectionMode: 'selection' }],
    ['one two three', 8, 4, { text: 'two', selectionMode: 'selection' }],
    ['a\n\nb', 2, 2, { text: '', selectionMode: 'line' }]
  ])('%j from %i to %i', (text, start, end, expected) => {
    expect(textAreaPromotion(text, start, end)).toEqual(expected);
  });

  const source = 'Name  Due     Note\nmilk  friday\ntea   today   green';
  const cell = (rowStart: number, rowEnd: number, colStart: number, colEnd: number, section: 'head' | 'body' = 'body'): TableSelection => ({
    tableIndex: 0, section, rowStart, rowEnd, colStart, colEnd, origin: 'cell', includeHeader: false
  });
  it.each([
    ['one cell alone', cell(1, 1, 2, 2), { text: 'green' }],
    ['a row skipping an empty cell', cell(0, 0, 0, 2), { text: 'Name: milk — Due: friday' }],
    ['a reversed column range', cell(1, 1, 2, 0), { text: 'Name: tea — Due: today — Note: green' }],
    ['two rows', cell(0, 1, 0, 0), { error: 'single-row' }],
    ['a header cell', cell(0, 0, 0, 0, 'head'), { error: 'none' }],
    ['a row past the table', cell(5, 5, 0, 0), { error: 'none' }]
  ])('%s', (_name, selection, expected) => {
    expect(tableCellsText(source, locateTables(source).tables[0], selection)).toEqual(expected);
  });
});

// Turning scribble text into a task: a caret line, a selected stretch, or the cells of one table
// row. The title is the text as the pad shows it, without the markdown marks it hides or draws as
// structure (list and heading markers, emphasis); the date phrase becomes the due date (a date
// without a time falls at 09:00 local time), an ink tag of the palette becomes the task's ink, both
// leave the title. Promotion never changes the scribble text: it neither marks nor removes the line
// it read.

import { parseSmartDue } from '$lib/dates/date-phrases';
import { extractInkTag } from '$lib/inks/ink-words';
import { plainText } from '$lib/markdown/plain-text';
import type { LocatedTable } from '$lib/markdown/tables';
import type { TableSelection } from '$lib/markdown/table-selection';
import type { UiTask } from '$lib/models/task';
import { handleError } from '$lib/services/handle-error';
import { logMetricEvent } from '$lib/services/metrics';
import { showToast } from '$lib/services/toast';
import { settingsStore } from '$lib/stores/settings.svelte';
import { taskStore, type AddTaskOptions } from '$lib/stores/tasks.svelte';

/** The window event a made task sends; task cards flash on it. */
export const TASK_PROMOTED_EVENT = 'quorvel-task-promoted';
/** Set once the user has made a task from the pad, so its tip stops showing. */
export const SCRIBBLE_TIP_SEEN_KEY = 'scribble.tip.seen';

/** "keyboard" for text of the text area (the promote button included), "table" for cells. */
export type PromotionMethod = 'keyboard' | 'table';
export type SelectionMode = 'line' | 'selection' | 'table-cell';

export interface TaskPromotedDetail {
  taskId: string;
  method: PromotionMethod;
}

/** What `addTask` is asked for: a title and, only when the text named them, a due date and ink. */
export interface PromotionRequest {
  title: string;
  options: AddTaskOptions | undefined;
  hasSmartDue: boolean;
}

export interface PromoteOptions {
  /** How the text was chosen; by default "table-cell" for the table method, else "line". */
  selectionMode?: SelectionMode;
  now?: Date;
  inkCount?: number;
  addTask?: (title: string, options?: AddTaskOptions) => Promise<UiTask | undefined>;
  logMetric?: (kind: string, metadata: Record<string, unknown>) => Promise<void> | void;
}

export const SINGLE_ROW_MESSAGE = 'Select cells from a single row to make a task.';
export const NO_CELL_MESSAGE = 'Select a table cell to make a task.';

const TEXTS: Record<PromotionMethod, { done: string; failed: string; log: string }> = {
  table: {
    done: 'Task made from table selection',
    failed: 'Could not make that selection into a task.',
    log: '[ScribblePad] Failed to make a task from table selection:'
  },
  keyboard: {
    done: 'Task made from scribble',
    failed: 'Could not make that line into a task.',
    log: '[ScribblePad] Failed to make a task from selection:'
  }
};

/** The title, due date and ink a text makes; null for a blank text. */
export function promotionRequest(text: string, now: Date, inkCount: number): PromotionRequest | null {
  const trimmed = plainText(text).trim();
  if (!trimmed) return null;
  const smart = parseSmartDue(trimmed, now);
  const dated = smart ? smart.cleanedText.trim() || trimmed : trimmed;
  const { inkId, cleanedText } = extractInkTag(dated, { inkCount });
  const title = cleanedText.trim() || dated;
  let options: AddTaskOptions | undefined;
  if (smart) options = { dueDate: smart.isoDate, ink: inkId };
  else if (inkId) options = { ink: inkId };
  return { title, options, hasSmartDue: smart !== null };
}

/** The whole line the caret stands on (lines end at "\n"; a "\r" before it is dropped). */
export function caretLine(text: string, caret: number): string {
  const at = Math.max(0, Math.min(caret, text.length));
  const start = text.lastIndexOf('\n', at - 1) + 1;
  const found = text.indexOf('\n', at);
  return text.slice(start, found < 0 ? text.length : found).replace(/\r$/, '');
}

/** What the text area offers: the caret line with a collapsed caret, else the selected text. */
export function textAreaPromotion(text: string, selectionStart: number, selectionEnd: number): { text: string; selectionMode: SelectionMode } {
  if (selectionStart === selectionEnd) return { text: caretLine(text, selectionStart).trim(), selectionMode: 'line' };
  const from = Math.min(selectionStart, selectionEnd);
  const to = Math.max(selectionStart, selectionEnd);
  return { text: text.slice(from, to).trim(), selectionMode: 'selection' };
}

/**
 * The text the selected cells of one body row make: one cell alone, or every non-empty cell
 * named by its column's header ("Header: cell", the cell alone under an empty header), joined
 * with " — ". `single-row` when the cells span rows, `none` for no body cell selection.
 */
export function tableCellsText(
  source: string,
  table: LocatedTable | undefined,
  selection: TableSelection | null
): { text: string } | { error: 'single-row' | 'none' } {
  if (!table || !selection || selection.origin !== 'cell' || selection.section !== 'body') return { error: 'none' };
  if (selection.rowStart !== selection.rowEnd) return { error: 'single-row' };
  const row = table.rows[selection.rowStart];
  if (!row) return { error: 'none' };
  const slice = (range: { start: number; end: number } | undefined) => (range ? source.slice(range.start, range.end).trim() : '');
  const from = Math.min(selection.colStart, selection.colEnd);
  const to = Math.max(selection.colStart, selection.colEnd);
  if (from === to) return { text: slice(row[from]) };
  const parts: string[] = [];
  for (let col = from; col <= to; col += 1) {
    const cell = slice(row[col]);
    if (!cell) continue;
    const header = slice(table.header[col]);
    parts.push(header ? `${header}: ${cell}` : cell);
  }
  return { text: parts.join(' — ') };
}

function markTipSeen(): void {
  try {
    localStorage.setItem(SCRIBBLE_TIP_SEEN_KEY, 'true');
  } catch {
    // Without local storage the tip simply shows again next time.
  }
}

/**
 * Makes a task from `text` through the task store; resolves with it, or undefined when the text
 * was blank or the task could not be made (the user was told). The event, toast and metrics
 * follow a made task.
 */
export async function promoteText(text: string, method: PromotionMethod, options: PromoteOptions = {}): Promise<UiTask | undefined> {
  const now = options.now ?? new Date();
  const inkCount = options.inkCount ?? settingsStore.current.inkPaletteCount ?? 4;
  const request = promotionRequest(text, now, inkCount);
  if (!request) return undefined;
  const addTask = options.addTask ?? ((title, taskOptions) => taskStore.addTask(title, taskOptions));
  const logMetric = options.logMetric ?? logMetricEvent;
  const selectionMode = options.selectionMode ?? (method === 'table' ? 'table-cell' : 'line');
  const texts = TEXTS[method];
  let task: UiTask | undefined;
  try {
    task = await (request.options ? addTask(request.title, request.options) : addTask(request.title));
  } catch (error) {
    handleError(error, { log: texts.log, toast: texts.failed });
    return undefined;
  }
  if (task) {
    window.dispatchEvent(new CustomEvent<TaskPromotedDetail>(TASK_PROMOTED_EVENT, { detail: { taskId: task.id, method } }));
  }
  showToast(texts.done);
  const dated = request.hasSmartDue;
  void logMetric('task_created_from_scribble', { method, selectionMode, source: 'scribble-pad', hasSmartDue: dated });
  void logMetric(dated ? 'smart_scribble_parsed' : 'smart_scribble_fallback', { method, hasDue: dated, hadMatch: dated });
  markTipSeen();
  return task;
}

/** Promotion of the selected cells: the single-row rule's toast, or the task. */
export async function promoteTableCells(
  source: string,
  table: LocatedTable | undefined,
  selection: TableSelection | null,
  options: PromoteOptions = {}
): Promise<UiTask | undefined> {
  const picked = tableCellsText(source, table, selection);
  if ('error' in picked) {
    if (picked.error === 'single-row') showToast(SINGLE_ROW_MESSAGE);
    return undefined;
  }
  return promoteText(picked.text, 'table', { ...options, selectionMode: 'table-cell' });
}

/** Promotion of the text area's caret line or selection. */
export function promoteFromTextArea(
  text: string,
  selectionStart: number,
  selectionEnd: number,
  options: PromoteOptions = {}
): Promise<UiTask | undefined> {
  const picked = textAreaPromotion(text, selectionStart, selectionEnd);
  return promoteText(picked.text, 'keyboard', { ...options, selectionMode: picked.selectionMode });
}

// What a quick capture does with its text, when the card may open, and how the scribble peek
// shows a line. Enter makes one task of the whole text (no date phrase or ink tag is read);
// Cmd/Ctrl+Enter puts every non-empty line at the top of the Inbox page in its typed order.

import type { InkId } from '$lib/inks/catalogue';
import type { UiTask } from '$lib/models/task';
import { INBOX_PAGE_ID, type ScribbleWorkspace } from '$lib/models/scribble';
import type { ScribbleLine } from '$lib/models/scribble';
import type { AddLinesOptions } from '$lib/stores/scribble.svelte';

export type QuickCaptureTarget = 'scribble' | 'task';

export type QuickCaptureResult =
  | { target: 'scribble'; linesAdded: number }
  | { target: 'task'; task: UiTask | undefined };

export interface QuickCaptureDeps {
  addTask: (title: string) => Promise<UiTask | undefined>;
  addLines: (texts: readonly string[], options: AddLinesOptions) => ScribbleLine[];
  logMetric: (kind: string, metadata: Record<string, unknown>) => unknown;
}

export const BLANK_CAPTURE_MESSAGE = 'Type something before capturing.';

/** The lines a scribble capture adds: split at line breaks, trimmed, empty ones dropped. */
export function captureLines(text: string): string[] {
  return text
    .split(/\r\n|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

export async function submitQuickCapture(text: string, target: QuickCaptureTarget, deps: QuickCaptureDeps): Promise<QuickCaptureResult> {
  const trimmed = text.trim();
  if (target === 'task') {
    if (!trimmed) return { target: 'task', task: undefined };
    const task = await deps.addTask(trimmed);
    void deps.logMetric('quick_capture_submitted', { target: 'task', hasTask: task !== undefined, titleLength: trimmed.length });
    return { target: 'task', task };
  }
  const lines = captureLines(trimmed);
  if (lines.length === 0) return { target: 'scribble', linesAdded: 0 };
  deps.addLines(lines, { position: 'start' });
  void deps.logMetric('scribble_line_created', { source: 'quick_capture', count: lines.length });
  void deps.logMetric('quick_capture_submitted', { target: 'scribble', lines: lines.length });
  return { target: 'scribble', linesAdded: lines.length };
}

/** Panels of the main page that keep the card shut while they are open. */
export interface OpenPanels {
  settings: boolean;
  account: boolean;
  history: boolean;
  welcome: boolean;
}

/** Whether the shortcut must leave the card shut: another panel or modal dialog has the user. */
export function isQuickCaptureBlocked(cardOpen: boolean, panels: OpenPanels, doc: Pick<Document, 'querySelector'>): boolean {
  if (cardOpen) return false;
  if (panels.settings || panels.account || panels.history || panels.welcome) return true;
  return doc.querySelector('[aria-modal="true"]:not([data-quick-capture-overlay="true"])') !== null;
}

/** The toast after a scribble capture. */
export function capturedToast(lines: number): string {
  return lines === 1 ? 'Captured to Scribble' : `Captured ${lines} scribbles`;
}

export interface PeekLine {
  id: string;
  text: string;
  ink: InkId | null;
}

/** The Inbox page's non-blank lines in page order, the first `maxLines` of them. */
export function peekLines(workspace: ScribbleWorkspace, maxLines: number): PeekLine[] {
  const inbox = workspace.pages.find((page) => page.id === INBOX_PAGE_ID);
  if (!inbox) return [];
  return inbox.document.lines
    .filter((line) => line.text.trim() !== '')
    .slice(0, Math.max(0, maxLines))
    .map((line) => ({ id: line.id, text: line.text, ink: (line.ink ?? null) as InkId | null }));
}

export interface PeekSegment {
  text: string;
  style: 'plain' | 'bold' | 'italic';
}

const BOLD = /\*\*(.+?)\*\*/g;
const ITALIC = /\*([^\s*](?:[^*]*[^\s*])?)\*/g;

function split(text: string, pattern: RegExp, style: PeekSegment['style'], rest: (piece: string) => PeekSegment[]): PeekSegment[] {
  const out: PeekSegment[] = [];
  let from = 0;
  pattern.lastIndex = 0;
  for (let found = pattern.exec(text); found; found = pattern.exec(text)) {
    out.push(...rest(text.slice(from, found.index)), { text: found[1], style });
    from = found.index + found[0].length;
  }
  out.push(...rest(text.slice(from)));
  return out;
}

/**
 * The peek's minimal markup as segments the component renders as elements (so the text is
 * escaped by the renderer): text between double asterisks (shortest match) is bold, text between
 * single asterisks that neither starts nor ends with a space nor holds one is italic.
 */
export function peekSegments(text: string): PeekSegment[] {
  const plain = (piece: string): PeekSegment[] => (piece ? [{ text: piece, style: 'plain' }] : []);
  const italic = (piece: string) => split(piece, ITALIC, 'italic', plain);
  return split(text, BOLD, 'bold', italic);
}

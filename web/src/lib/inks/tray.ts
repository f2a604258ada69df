// The ink tray's rules: which inks it offers, what the funnel does to the filter, and how a drop
// of note text on an ink becomes a task (title, due date, the lines it came from).

import type { SmartDue } from '$lib/dates/date-phrases';
import { inkCatalogue, type Ink } from './catalogue';
import type { ScribbleDragPayload } from '$lib/events/page-events';
import { SCRIBBLE_DATA_TYPE } from './ink-drag';

/** The first n catalogue inks, n = `inkCount` rounded into 1..8 (4 when it is no finite number). */
export function trayInks(inkCount: number): Ink[] {
  const count = Number.isFinite(inkCount) ? Math.min(8, Math.max(1, Math.round(inkCount))) : 4;
  return inkCatalogue.slice(0, count);
}

/** The filter after an ink is dropped on the funnel: that ink, or all when it already was. */
export function filterAfterDrop(filter: string, inkId: string): string {
  return filter === inkId ? 'all' : inkId;
}

/** The colour that stands for a filter: muted text for none, the ink's swatch, else the accent. */
export function filterColour(filter: string): string {
  if (filter === 'none') return 'color-mix(in srgb, var(--text-secondary) 80%, transparent)';
  return inkCatalogue.find((ink) => ink.id === filter)?.swatch ?? 'var(--accent-color)';
}

/** A native drag of note text: it says so in its types, or carries no type list while one is remembered. */
export function isScribbleDrag(types: readonly string[] | null | undefined, remembered: ScribbleDragPayload | null): boolean {
  if (!types || types.length === 0) return remembered !== null;
  return types.includes(SCRIBBLE_DATA_TYPE);
}

function asSmartDue(value: unknown): SmartDue | null {
  if (!value || typeof value !== 'object') return null;
  const { isoDate, cleanedText, raw } = value as Record<string, unknown>;
  if (typeof isoDate !== 'string' || typeof cleanedText !== 'string') return null;
  return { isoDate, cleanedText, raw: typeof raw === 'string' ? raw : '' };
}

export interface ScribbleDrop {
  text: string;
  lineIds: string[];
  smartDue: SmartDue | null;
}

const blank = (text: unknown): boolean => typeof text !== 'string' || text.trim() === '';

/**
 * The note text a drop carries: the JSON payload when it parses with text, else the drop's plain
 * text with the remembered lines and date, else the remembered payload; null when none has text.
 */
export function readScribbleDrop(json: string, plain: string, remembered: ScribbleDragPayload | null): ScribbleDrop | null {
  try {
    const parsed = JSON.parse(json) as Partial<ScribbleDragPayload> | null;
    if (parsed && !blank(parsed.text)) {
      return {
        text: (parsed.text as string).trim(),
        lineIds: Array.isArray(parsed.lineIds) ? parsed.lineIds.filter((id): id is string => typeof id === 'string') : [],
        smartDue: asSmartDue(parsed.smartDue)
      };
    }
  } catch {
    // No payload of ours: fall through to the plain text.
  }
  const rememberedLines = Array.isArray(remembered?.lineIds) ? remembered.lineIds : [];
  if (!blank(plain)) return { text: plain.trim(), lineIds: rememberedLines, smartDue: asSmartDue(remembered?.smartDue) };
  if (remembered && !blank(remembered.text)) {
    return { text: remembered.text.trim(), lineIds: rememberedLines, smartDue: asSmartDue(remembered.smartDue) };
  }
  return null;
}

/** The new task's title and due date: the text without its date phrase when one was read. */
export function taskFromDrop(drop: ScribbleDrop): { title: string; dueDate: string | null } {
  const cleaned = drop.smartDue?.cleanedText.trim() ?? '';
  return { title: cleaned !== '' ? cleaned : drop.text, dueDate: drop.smartDue?.isoDate ?? null };
}

// The pad's table editing and its promotion into tasks live in their own modules. They are looked
// up here so the pad keeps working (plain text editing, no cell editing, no promotion) in a build
// that does not carry them.

import type { Component } from 'svelte';

export interface TableControllerHost {
  textarea: () => HTMLTextAreaElement | null | undefined;
  preview: () => HTMLElement | null | undefined;
  text: () => string;
  setText: (text: string, caret?: number) => void;
}

/** What the pad calls on the table controller; every entry point is optional to the pad. */
export interface TableController {
  pointerDown?(event: PointerEvent): void;
  pointerMove?(event: PointerEvent): void;
  pointerUp?(event: PointerEvent): void;
  keyDown?(event: KeyboardEvent): boolean;
  surfaceClick?(event: MouseEvent): boolean;
  layout?(): void;
  destroy?(): void;
}

type ControllerClass = new (host: TableControllerHost) => TableController;

interface PromotionModule {
  promoteText?: (text: string, method: 'keyboard' | 'table', options?: Record<string, unknown>) => Promise<unknown>;
  promoteFromTextArea?: (text: string, start: number, end: number, options?: Record<string, unknown>) => Promise<unknown>;
}

const controllers = import.meta.glob<{ ScribbleTableController?: ControllerClass }>('./tables/table-controller.svelte.ts', { eager: true });
const overlays = import.meta.glob<{ default: Component<{ controller: TableController }> }>('./tables/ScribbleTableOverlay.svelte', { eager: true });
const promotions = import.meta.glob<PromotionModule>('../../scribble/promotion.ts', { eager: true });

export const TableControllerClass: ControllerClass | null = Object.values(controllers)[0]?.ScribbleTableController ?? null;
export const TableOverlay: Component<{ controller: TableController }> | null = Object.values(overlays)[0]?.default ?? null;
const promotion: PromotionModule | undefined = Object.values(promotions)[0];

export function createTableController(host: TableControllerHost): TableController | null {
  if (!TableControllerClass) return null;
  try {
    return new TableControllerClass(host);
  } catch (error) {
    console.warn('[ScribblePad] Table editing is unavailable:', error);
    return null;
  }
}

export const promotionAvailable = Boolean(promotion?.promoteFromTextArea || promotion?.promoteText);

/** Makes a task of the caret line or the selection of `text`. */
export function promoteFromText(text: string, start: number, end: number, inkCount: number): void {
  if (promotion?.promoteFromTextArea) {
    void promotion.promoteFromTextArea(text, start, end, { inkCount });
    return;
  }
  if (!promotion?.promoteText) {
    console.warn('[ScribblePad] Making tasks from notes is not available in this build.');
    return;
  }
  const picked = start === end ? caretLine(text, start) : text.slice(start, end).trim();
  if (picked) void promotion.promoteText(picked, 'keyboard', { inkCount, selectionMode: start === end ? 'line' : 'selection' });
}

/** The trimmed line the caret sits on. */
export function caretLine(text: string, caret: number): string {
  const start = text.lastIndexOf('\n', caret - 1) + 1;
  const end = text.indexOf('\n', caret);
  return text.slice(start, end < 0 ? text.length : end).trim();
}

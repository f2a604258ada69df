// The coloured droplet that follows the pointer while an ink is dragged. The main page draws it
// from `inkDropletCursor` (a fixed element at x, y of width × height filled with `color`) and
// registers that element, so the drag can measure where it really landed.

import { ValueStore, type ReadableValue } from '$lib/stores/value-store.svelte';

/** The droplet outline in a 100 × 100 box; tray dots, calendar dots and the drag cursor share it. */
export const INK_DROPLET_PATH = 'M50 12C36 19 22 40 29 59S53 88 66 81s29-18 23-36S64 12 50 12Z';

export const DROPLET_WIDTH = 36;
export const DROPLET_HEIGHT = 54;
/** Where the pointer holds the droplet unless a press says otherwise: half across, 30 % down. */
export const DEFAULT_GRAB = Object.freeze({ x: DROPLET_WIDTH / 2, y: DROPLET_HEIGHT * 0.3 });
/** How far the drawn droplet sits from the point it is placed at. */
export const DRAW_OFFSET = Object.freeze({ x: 0, y: 6 });

export interface InkDropletState {
  visible: boolean;
  x: number; // top-left corner in viewport pixels
  y: number;
  color: string;
  width: number;
  height: number;
}

const HIDDEN: InkDropletState = Object.freeze({
  visible: false,
  x: -9999,
  y: -9999,
  color: 'var(--accent-color)',
  width: DROPLET_WIDTH,
  height: DROPLET_HEIGHT
});

const droplet = new ValueStore<InkDropletState>(HIDDEN);
export const inkDropletCursor: ReadableValue<InkDropletState> = droplet;

let dropletElement: Element | null = null;

export function showInkDroplet(state: Omit<InkDropletState, 'visible'>): void {
  droplet.set({ ...state, visible: true });
}

export function moveInkDroplet(fields: Partial<Omit<InkDropletState, 'visible'>>): void {
  droplet.set({ ...droplet.current, ...fields, visible: true });
}

export function hideInkDroplet(): void {
  droplet.set(HIDDEN);
}

/** Remembers the element that draws the droplet; gives the function that forgets it. */
export function registerInkDroplet(element: Element): () => void {
  dropletElement = element;
  return () => {
    if (dropletElement === element) dropletElement = null;
  };
}

export function inkDropletRect(): DOMRect | null {
  return dropletElement?.getBoundingClientRect() ?? null;
}

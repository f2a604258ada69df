// The single page-wide context menu: one menu for the whole page, which the main page draws. Opening
// a menu replaces any open one without telling its callback.

import { ValueStore, type ReadableValue } from './value-store.svelte';

export interface ContextMenuItem {
  id: string;
  label: string;
  destructive?: boolean;
  disabled?: boolean;
}

export interface ContextMenuState {
  open: boolean;
  x: number;
  y: number;
  items: ContextMenuItem[];
  onSelect: ((id: string) => void) | null;
}

const CLOSED_MENU: ContextMenuState = Object.freeze({ open: false, x: 0, y: 0, items: [], onSelect: null });

class ContextMenuStore implements ReadableValue<ContextMenuState> {
  readonly #state = new ValueStore<ContextMenuState>(CLOSED_MENU);

  get current(): ContextMenuState {
    return this.#state.current;
  }

  subscribe(run: (state: ContextMenuState) => void): () => void {
    return this.#state.subscribe(run);
  }

  /** Opens the menu at a point, replacing any open menu without telling its callback. */
  open(x: number, y: number, items: ContextMenuItem[], onSelect: (id: string) => void): void {
    this.#state.set({ open: true, x, y, items, onSelect });
  }

  /** Closes the menu, then calls its callback with the chosen item's id. */
  select(id: string): void {
    const { onSelect } = this.#state.current;
    this.#state.set(CLOSED_MENU);
    onSelect?.(id);
  }

  dismiss(): void {
    this.select('dismiss');
  }
}

export const globalContextMenu = new ContextMenuStore();

export const openContextMenu = (x: number, y: number, items: ContextMenuItem[], onSelect: (id: string) => void): void =>
  globalContextMenu.open(x, y, items, onSelect);
export const selectContextMenuItem = (id: string): void => globalContextMenu.select(id);
export const dismissContextMenu = (): void => globalContextMenu.dismiss();

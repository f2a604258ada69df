// Remembers the window's size, position and maximised state in `window-state.json`, restores them
// when the main page mounts, follows every resize and move, and applies the size presets.
//
// Writes: the record in memory changes at once; the file is written by a single 250 ms timer that
// every resize or move restarts, so a burst of events ends in one write of the final record.
// Preset choices write at once. Every window and store call fails softly with a console warning;
// nothing here throws to its caller.

import { isNativeShell } from '$lib/services/native-bridge';
import { currentWindow, type ShellWindow } from '$lib/services/window.service';
import { openStore } from '$lib/services/store-adapter';
import { ValueStore, type ReadableValue } from './value-store.svelte';
import {
  initialWindowState,
  matchWindowPreset,
  monitorAreas,
  planRestore,
  presetByName,
  readStoredState,
  toLogical,
  WRITE_DELAY_MS,
  type Area,
  type PresetName,
  type WindowState
} from './window-geometry';

export type { PresetName, WindowState } from './window-geometry';
export { WINDOW_PRESETS } from './window-geometry';

const FILE = 'window-state.json';
const KEY = 'windowState';

// Runs a window call; a failure becomes the warning and the fallback value.
async function soft<T>(warning: string, call: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await call();
  } catch (error) {
    console.warn(warning, error);
    return fallback;
  }
}

async function readScale(win: ShellWindow | null): Promise<number> {
  if (!win) return 1;
  const scale = await soft('Failed to read window scale factor:', () => win.scaleFactor(), 1);
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}

// The monitors' logical areas, the one the window is on first; empty when the shell cannot tell.
async function readMonitors(win: ShellWindow): Promise<Area[]> {
  const [current, all] = await Promise.all([
    win.currentMonitor().catch(() => null),
    win.availableMonitors().catch((error) => {
      console.warn('Failed to read monitors:', error);
      return [];
    })
  ]);
  return [...monitorAreas(current ? [current] : []), ...monitorAreas(all)];
}

class WindowStateStore {
  readonly #state = new ValueStore<WindowState>(initialWindowState());
  #timer: ReturnType<typeof setTimeout> | null = null;
  #restoreStarted = false;

  /** The current record; the settings panel marks the preset it names. */
  readonly windowState: ReadableValue<WindowState> = this.#state;

  matchWindowPreset(width: number, height: number): PresetName | null {
    return matchWindowPreset(width, height);
  }

  async #write(record: WindowState): Promise<void> {
    this.#state.set(record);
    try {
      const store = await openStore(FILE);
      await store.set(KEY, record);
      await store.save();
    } catch (error) {
      console.warn('Failed to persist window state:', error);
    }
  }

  #update(changes: Partial<WindowState>): void {
    this.#state.set({ ...this.#state.current, ...changes });
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => {
      this.#timer = null;
      void this.#write(this.#state.current);
    }, WRITE_DELAY_MS);
  }

  #readMaximized(win: ShellWindow): Promise<boolean> {
    return soft('Failed to read window maximized state:', () => win.isMaximized(), this.#state.current.maximized);
  }

  async #applyRecord(win: ShellWindow, record: WindowState): Promise<void> {
    this.#state.set(record);
    if (record.maximized) {
      await soft('Failed to maximize window:', () => win.maximize(), undefined);
      return;
    }
    await soft('Failed to unmaximize window:', () => win.unmaximize(), undefined);
    const plan = planRestore(record, await readMonitors(win));
    const { size, position } = plan;
    if (size) await soft('Failed to restore window size:', () => win.setSize(size.width, size.height), undefined);
    if (position) await soft('Failed to restore window position:', () => win.setPosition(position.x, position.y), undefined);
    // A record that could not be used as stored is healed in the file too.
    if (plan.corrected && size) {
      this.#update({ ...size, ...(position ?? {}), preset: matchWindowPreset(size.width, size.height) });
    }
  }

  async #captureCurrent(win: ShellWindow): Promise<void> {
    const [size, position, maximized, scale] = await Promise.all([
      soft('Failed to read window size:', () => win.innerSize(), null),
      soft('Failed to read window position:', () => win.outerPosition(), null),
      soft('Failed to read window maximized state:', () => win.isMaximized(), false),
      readScale(win)
    ]);
    if (!size || !position) return;
    const width = toLogical(size.width, scale);
    const height = toLogical(size.height, scale);
    await this.#write({
      ...this.#state.current,
      width,
      height,
      x: toLogical(position.x, scale),
      y: toLogical(position.y, scale),
      maximized,
      preset: maximized ? null : matchWindowPreset(width, height)
    });
  }

  /** Follows the window's resizes and moves; `ready` settles once both are being heard. */
  #follow(win: ShellWindow): { stop: () => void; ready: Promise<unknown> } {
    let ended = false;
    const unlisteners: (() => void)[] = [];
    const keep = (subscription: Promise<() => void>, what: string) =>
      subscription.then(
        (unlisten) => (ended ? unlisten() : unlisteners.push(unlisten)),
        (error) => console.warn(`Failed to follow window ${what}:`, error)
      );

    const resizes = keep(
      win.onResized(async ({ payload }) => {
        const maximized = await this.#readMaximized(win);
        const scale = await readScale(win);
        const width = toLogical(payload.width, scale);
        const height = toLogical(payload.height, scale);
        this.#update({ width, height, maximized, preset: maximized ? null : matchWindowPreset(width, height) });
      }),
      'resizes'
    );
    const moves = keep(
      win.onMoved(async ({ payload }) => {
        const maximized = await this.#readMaximized(win);
        if (maximized) {
          this.#update({ maximized: true });
          return;
        }
        const scale = await readScale(win);
        this.#update({ x: toLogical(payload.x, scale), y: toLogical(payload.y, scale), maximized: false });
      }),
      'moves'
    );
    const stop = () => {
      ended = true;
      for (const unlisten of unlisteners.splice(0)) unlisten();
    };
    return { stop, ready: Promise.all([resizes, moves]) };
  }

  /** Restores the saved geometry once per page and follows the window; resolves with the clean-up. */
  async restoreWindowState(): Promise<() => void> {
    const nothing = () => {};
    if (this.#restoreStarted || !isNativeShell()) return nothing;
    this.#restoreStarted = true;
    const win = await currentWindow().catch(() => null);
    if (!win) return nothing;

    let stored: unknown;
    try {
      stored = await (await openStore(FILE)).get(KEY);
    } catch (error) {
      console.warn('Failed to load window state:', error);
    }
    // Heard before the window is read or set: a move made while the first record is written
    // (in the first moments after a start) is not lost.
    const following = this.#follow(win);
    await following.ready;
    const record = readStoredState(stored);
    if (record) await this.#applyRecord(win, record);
    else await this.#captureCurrent(win);
    return following.stop;
  }

  /** Resizes the window to a preset and records it at once. */
  async applyWindowPreset(name: string): Promise<void> {
    const preset = presetByName(name);
    if (!preset) return;
    const { width, height } = preset;
    const win = isNativeShell() ? await currentWindow().catch(() => null) : null;
    if (!win) {
      await this.#write({ ...this.#state.current, width, height, maximized: false, preset: preset.name });
      return;
    }
    await soft('Failed to unmaximize window:', () => win.unmaximize(), undefined);
    await soft('Failed to set window size:', () => win.setSize(width, height), undefined);
    const position = await soft('Failed to read window position:', () => win.outerPosition(), null);
    const scale = await readScale(win);
    const current = this.#state.current;
    await this.#write({
      ...current,
      width,
      height,
      x: position ? toLogical(position.x, scale) : current.x,
      y: position ? toLogical(position.y, scale) : current.y,
      maximized: false,
      preset: preset.name
    });
  }
}

export const windowStateStore = new WindowStateStore();
export const windowState = windowStateStore.windowState;

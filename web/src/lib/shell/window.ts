// Page-side binding of the shell's window module: the handle of the page's own window.
//
// The shell's own handle (`__QUORVEL_SHELL__.currentWindow`) sends the same commands; this one adds
// the window's resized and moved events.
//
// Module commands (every one names its window by label; sizes and positions in the replies and in
// the window events are physical pixels, those sent to set_size and set_position logical pixels):
//   plugin:window|inner_size     { label }                -> { width: number, height: number }
//   plugin:window|outer_position { label }                -> { x: number, y: number }
//   plugin:window|scale_factor   { label }                -> number (physical pixels per logical pixel)
//   plugin:window|is_maximized   { label }                -> boolean
//   plugin:window|current_monitor    { label }            -> monitor record, or null
//   plugin:window|available_monitors { label }            -> list of monitor records
//   plugin:window|maximize       { label }                -> null
//   plugin:window|unmaximize     { label }                -> null
//   plugin:window|unminimize     { label }                -> null
//   plugin:window|show           { label }                -> null
//   plugin:window|set_focus      { label }                -> null
//   plugin:window|set_size       { label, value: { width, height } } -> null  (logical inner size)
//   plugin:window|set_position   { label, value: { x, y } }          -> null  (logical outer position)
// Window events, sent by the shell to the window's own page (see event.ts):
//   window://resized  payload { width, height }   physical inner size after a resize
//   window://moved    payload { x, y }            physical outer position after a move

import { requireShell, invoke, type ShellEventHandler, type UnlistenFn } from './core';
import { listen, type PhysicalPosition, type PhysicalSize } from './event';

export type { PhysicalPosition, PhysicalSize } from './event';

export class ShellWindow {
  constructor(readonly label: string) {}

  #call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label, ...args });
  }

  innerSize(): Promise<PhysicalSize> {
    return this.#call('inner_size');
  }

  outerPosition(): Promise<PhysicalPosition> {
    return this.#call('outer_position');
  }

  scaleFactor(): Promise<number> {
    return this.#call('scale_factor');
  }

  isMaximized(): Promise<boolean> {
    return this.#call('is_maximized');
  }

  /** The monitor the window is on, as the shell describes it (null when it cannot tell). */
  currentMonitor(): Promise<unknown> {
    return this.#call('current_monitor');
  }

  /** Every monitor, as the shell describes them. */
  availableMonitors(): Promise<unknown> {
    return this.#call('available_monitors');
  }

  async maximize(): Promise<void> {
    await this.#call('maximize');
  }

  async unmaximize(): Promise<void> {
    await this.#call('unmaximize');
  }

  async unminimize(): Promise<void> {
    await this.#call('unminimize');
  }

  async show(): Promise<void> {
    await this.#call('show');
  }

  async setFocus(): Promise<void> {
    await this.#call('set_focus');
  }

  /** Sets the inner size in logical pixels. */
  async setSize(width: number, height: number): Promise<void> {
    await this.#call('set_size', { value: { width, height } });
  }

  /** Moves the window's outer top-left corner to a logical position. */
  async setPosition(x: number, y: number): Promise<void> {
    await this.#call('set_position', { value: { x, y } });
  }

  onResized(handler: ShellEventHandler<PhysicalSize>): Promise<UnlistenFn> {
    return listen('window://resized', handler);
  }

  onMoved(handler: ShellEventHandler<PhysicalPosition>): Promise<UnlistenFn> {
    return listen('window://moved', handler);
  }
}

/** The handle of the page's own window, from the label the shell injected. */
export function getCurrent(): ShellWindow {
  const shell = requireShell();
  const ref = typeof shell.getCurrentWindow === 'function' ? shell.getCurrentWindow() : shell.currentWindow;
  if (!ref || typeof ref.label !== 'string') {
    throw new Error('The Quorvel shell is not initialized: no current window.');
  }
  return new ShellWindow(ref.label);
}

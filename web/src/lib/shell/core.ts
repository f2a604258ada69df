// Page-side binding of the desktop shell's core: the global the shell injects at document start
// and its command invoke. Every other binding in this folder is a thin typed wrapper over `invoke`.
//
// The shell injects, into the top frame of the app's own origin only:
//   window.__QUORVEL_SHELL__ = {
//     invoke(cmd: string, args?: object): Promise<unknown>
//         An app command (`get_tasks`, ...) or a shell-module command named `plugin:<module>|<command>`.
//         Resolves with the command's JSON reply; a command's error rejects with the plain error text,
//         a command the permission set does not grant rejects with the shell's refusal text.
//     listen(event: string, handler: (e: { event: string; payload: unknown }) => void): Promise<() => void>
//         Subscribes to a core or window event (see event.ts); resolves with the unlisten function.
//     currentWindow: { label: string, ... }   (also getCurrentWindow() and window.getCurrent())
//         The handle of the page's own window; window.ts builds the page's window handle from its label.
//     plugins?: { [module: string]: object }
//         Optional ready-made module objects; the page prefers them over its own bindings.
//   }

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

export interface ShellWindowRef {
  label: string;
}

export interface QuorvelShell {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: ShellEventHandler): Promise<UnlistenFn>;
  currentWindow?: ShellWindowRef;
  getCurrentWindow?: () => ShellWindowRef;
  plugins?: Record<string, unknown>;
}

/** The injected shell global, or undefined in a plain browser (or before the shell has injected it). */
export function shellGlobal(): QuorvelShell | undefined {
  if (typeof window === 'undefined') return undefined;
  const shell = window.__QUORVEL_SHELL__;
  return shell && typeof shell === 'object' ? shell : undefined;
}

/** The shell global, or a not-ready error whose text the bridge recognises. */
export function requireShell(): QuorvelShell {
  const shell = shellGlobal();
  if (!shell) throw new Error('The Quorvel shell is not initialized: __QUORVEL_SHELL__ is missing.');
  return shell;
}

/** Invokes an app command or a shell-module command through the injected global. */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return requireShell().invoke(cmd, args ?? {}) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

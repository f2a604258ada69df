// The scribble workspace's queue of unsent texts (at most one entry: only the newest text waits).
// The hosted backend is not wired into this build, so nothing is ever queued and a flush has
// nothing to send; `scribble.json` holds every change meanwhile, so none is lost.

export interface ScribbleMutation {
  content: string;
  updatedAt: string;
  queuedAt: string;
}

export async function queueScribbleMutation(_content: string, _updatedAt: string): Promise<void> {}

export async function flushScribbleMutations(): Promise<void> {}

export async function listScribbleMutations(): Promise<ScribbleMutation[]> {
  return [];
}

export async function clearScribbleMutations(): Promise<void> {}

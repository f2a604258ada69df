// The scribble workspace's queue of unsent texts. The hosted backend is not wired into this build,
// so nothing is ever queued; clearing it (after all tasks are reset) has nothing to do.

export async function clearScribbleMutations(): Promise<void> {}

// A task change that was made only in part: `task` is what the local store holds now (for example
// a recurring task completed whose next date could not be set), so callers show it with the error.

import type { UiTask } from '$lib/models/task';

export class PartialTaskChangeError extends Error {
  constructor(
    message: string,
    readonly task: UiTask,
    readonly cause: unknown
  ) {
    super(message);
    this.name = 'PartialTaskChangeError';
  }
}

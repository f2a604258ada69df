// The one way a failure reaches the user: a console line with the error, then a toast. Callers
// catch, hand the error here and go on; nothing else in the page pairs a log with a toast.

import { showToast } from './toast';

export interface FailureReport {
  /** The console line's text, followed by the error; leave it out when the failure was logged below. */
  log?: string;
  /** What the user is told. */
  toast: string;
}

export function handleError(error: unknown, { log, toast }: FailureReport): void {
  if (log !== undefined) console.error(log, error);
  showToast(toast);
}

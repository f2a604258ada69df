// The one way a failure reaches the user: a console line with the error, then a toast, or a
// lasting notice when the user must still see it after a toast would be gone. Callers catch, hand
// the error here and go on; nothing else in the page pairs a log with a toast.

import { showNotice } from './notices';
import { showToast } from './toast';

export interface FailureReport {
  /** The console line's text, followed by the error; leave it out when the failure was logged below. */
  log?: string;
  /** What the user is told. */
  toast: string;
  /** When given, the message stays shown as the lasting notice of this id instead of a toast. */
  lasting?: string;
}

export function handleError(error: unknown, { log, toast, lasting }: FailureReport): void {
  if (log !== undefined) console.error(log, error);
  if (lasting !== undefined) showNotice(lasting, toast);
  else showToast(toast);
}

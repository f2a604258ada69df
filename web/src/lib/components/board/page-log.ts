// The page's in-memory event log on the window (`__QUORVEL_LOG`): the last 200 entries of what the
// page noticed (mount, reminders, due-date changes). The main page creates it; others only append.

export interface PageLogEntry {
  type: 'info' | 'error';
  message: string;
  timestamp: string;
  [field: string]: unknown;
}

export const PAGE_LOG_LIMIT = 200;

/** Creates the log when missing and cuts it to its last 200 entries. */
export function ensurePageLog(): PageLogEntry[] {
  const log = Array.isArray(window.__QUORVEL_LOG) ? window.__QUORVEL_LOG : [];
  if (log.length > PAGE_LOG_LIMIT) log.splice(0, log.length - PAGE_LOG_LIMIT);
  window.__QUORVEL_LOG = log;
  return log;
}

/** Appends an entry stamped with the current time, when the log exists; keeps the last 200. */
export function appendPageLog(entry: Omit<PageLogEntry, 'timestamp'>): void {
  if (typeof window === 'undefined' || !Array.isArray(window.__QUORVEL_LOG)) return;
  const log = window.__QUORVEL_LOG;
  log.push({ ...entry, timestamp: new Date().toISOString() } as PageLogEntry);
  if (log.length > PAGE_LOG_LIMIT) log.splice(0, log.length - PAGE_LOG_LIMIT);
}

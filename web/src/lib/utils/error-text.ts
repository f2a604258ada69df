// The text of a thrown value, for a log line, a trace or a message shown to the user. Native
// commands reject with plain strings and the hosted backend's client with objects that are no
// Error, so a bare `error.message` would lose both.

/** The message of an Error, a thrown string itself, else "". */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/**
 * Like `errorMessage`, but a value that carries no message (a backend's error object, an Error
 * whose fields say what went wrong) as its JSON; nothing thrown at all as "".
 */
export function errorText(error: unknown): string {
  if (error === null || error === undefined) return '';
  const message = errorMessage(error);
  if (message !== '' || typeof error === 'string') return message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

// Trace lines in the native event log, for following a page action in the app's own log.

import { invokeLenient } from './native-bridge';

/** Sends one trace line; never awaited, never fails, nothing outside the shell. */
export function traceNative(message: string): void {
  void invokeLenient('log_debug_command', { message });
}

// The stand-alone schedule picker's road to the shell: each report is sent as a shell event, then
// the picker asks for its window to close. The shell grants neither (nothing opens such a window),
// so both failures are only logged; the main window's own close command is never used here, since
// that would quit the app when the picker runs in the main window.

import { invokeStrict } from './native-bridge';

export type PickerFloatingEvent =
  | 'picker-floating-save'
  | 'picker-floating-clear'
  | 'picker-floating-cancel'
  | 'picker-floating-close';

export async function reportFloatingPicker(event: PickerFloatingEvent, payload: unknown = {}): Promise<void> {
  try {
    await invokeStrict('plugin:event|emit', { event, payload });
  } catch (error) {
    console.error(`[picker] emit failed for ${event}`, error);
  }
  try {
    await invokeStrict('plugin:window|close', { label: 'picker-float' });
  } catch (error) {
    console.error('Failed to close picker window', error);
  }
}

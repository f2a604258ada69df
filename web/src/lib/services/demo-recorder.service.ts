// The native demo recorder: films the app's window to a video file while a demonstration runs.

import { invokeLenient, invokeStrict, isNativeShell } from './native-bridge';

/** Whether recording is possible here (only inside the desktop app). */
export function canRecordDemo(): boolean {
  return isNativeShell();
}

/** Starts filming; gives the path the recording will have. Rejects with the recorder's error. */
export function startDemoRecording(label: string): Promise<string> {
  return invokeStrict<string>('start_demo_recording_command', { label });
}

/** Stops filming; gives the finished file's path. */
export function stopDemoRecording(): Promise<string> {
  return invokeStrict<string>('stop_demo_recording_command');
}

/** Stops filming after a failure; a recorder that was not running is not an error then. */
export function stopDemoRecordingLeniently(): Promise<string | null> {
  return invokeLenient<string>('stop_demo_recording_command');
}

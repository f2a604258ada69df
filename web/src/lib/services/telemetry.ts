// The telemetry bus: announces a named page event on the window (`quorvel_telemetry`, for outside
// observers; nothing in the page listens) and records it as a metric event.

import { logMetricEvent } from './metrics';

export const TELEMETRY_EVENT = 'quorvel_telemetry';

export interface TelemetryDetail {
  event: string;
  params: Record<string, unknown> | undefined;
  /** Milliseconds since the epoch, taken when dispatched. */
  timestamp: number;
}

export function trackTelemetry(event: string, params?: Record<string, unknown>): void {
  if (typeof window !== 'undefined') {
    const detail: TelemetryDetail = { event, params, timestamp: Date.now() };
    window.dispatchEvent(new CustomEvent<TelemetryDetail>(TELEMETRY_EVENT, { detail }));
  }
  void logMetricEvent(event, params);
}

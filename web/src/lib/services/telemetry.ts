// The telemetry bus: announces a named page event on the window (`quorvel_telemetry`, for outside
// observers; nothing in the page listens) and records it as a metric event.

import { emit } from '$lib/events/page-events';
import { logMetricEvent } from './metrics';

export function trackTelemetry(event: string, params?: Record<string, unknown>): void {
  emit('quorvel_telemetry', { event, params, timestamp: Date.now() });
  void logMetricEvent(event, params);
}

// Usage metrics kept by the native task store: the page records events and reads the seven-day
// summary. Both only work in the shell and never report failures to their callers.

import { invokeLenient, isNativeShell } from './native-bridge';

/** One row of the summary: the event kind, its count overall and over the last seven days. */
export interface MetricSummary {
  kind: string;
  total: number;
  last_7d: number;
}

export async function logMetricEvent(kind: string, metadata?: Record<string, unknown>): Promise<void> {
  if (!isNativeShell() || kind.trim() === '') return;
  const args: Record<string, unknown> = { kind };
  if (metadata !== undefined) args.metadata = metadata;
  await invokeLenient('log_metric_event_command', args);
}

export async function fetchMetricSummary(): Promise<MetricSummary[]> {
  if (!isNativeShell()) return [];
  const rows = await invokeLenient<MetricSummary[]>('get_metrics_summary_command');
  return Array.isArray(rows) ? rows : [];
}

export const metrics = { logMetricEvent, fetchMetricSummary };

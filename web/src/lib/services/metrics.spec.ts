// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { fetchMetricSummary, logMetricEvent } from './metrics';

let fake: FakeShell | undefined;

afterEach(() => {
  fake?.remove();
  fake = undefined;
  vi.restoreAllMocks();
});

describe('logMetricEvent', () => {
  it.each([
    { kind: 'task_planned', metadata: { via: 'picker' }, sent: [{ kind: 'task_planned', metadata: { via: 'picker' } }] },
    { kind: ' quick_capture_opened ', metadata: undefined, sent: [{ kind: ' quick_capture_opened ' }] },
    { kind: '   ', metadata: { ignored: true }, sent: [] }
  ])('sends "$kind" as $sent', async ({ kind, metadata, sent }) => {
    fake = installFakeShell({ log_metric_event_command: () => null });
    await logMetricEvent(kind, metadata);
    expect(fake.calls.map((call) => call.args)).toEqual(sent);
  });

  it('swallows a failing command and does nothing outside the shell', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake = installFakeShell({
      log_metric_event_command: () => {
        throw 'failed to record metric: database is locked';
      }
    });
    await expect(logMetricEvent('task_planned')).resolves.toBeUndefined();
    fake.remove();
    await expect(logMetricEvent('task_planned')).resolves.toBeUndefined();
    expect(fake.calls).toHaveLength(1);
  });
});

describe('fetchMetricSummary', () => {
  const rows = [{ kind: 'task_planned', total: 3, last_7d: 1 }];

  it.each([
    { name: 'a list', reply: () => rows, expected: rows },
    { name: 'not a list', reply: () => ({ rows }), expected: [] },
    {
      name: 'a failure',
      reply: () => {
        throw 'failed to read metrics';
      },
      expected: []
    }
  ])('gives the rows of $name', async ({ reply, expected }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake = installFakeShell({ get_metrics_summary_command: reply });
    expect(await fetchMetricSummary()).toEqual(expected);
  });

  it('gives an empty list outside the shell', async () => {
    expect(await fetchMetricSummary()).toEqual([]);
  });
});

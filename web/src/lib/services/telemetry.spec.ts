// @vitest-environment jsdom
import { afterEach, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';
import { on, type TelemetryDetail } from '$lib/events/page-events';
import { trackTelemetry } from './telemetry';

let fake: FakeShell | undefined;

afterEach(() => {
  fake?.remove();
  vi.useRealTimers();
});

it('announces the event on the window and records it as a metric', async () => {
  vi.useFakeTimers({ now: new Date(2025, 0, 15, 9, 30), toFake: ['Date'] });
  fake = installFakeShell({ log_metric_event_command: () => null });
  const seen: TelemetryDetail[] = [];
  const stop = on('quorvel_telemetry', (detail) => seen.push(detail));

  trackTelemetry('fresh_ink_awarded', { inkId: 'ember' });
  trackTelemetry('ink_v2_atmosphere_bold_changed');
  stop();
  await vi.waitFor(() => expect(fake?.calls).toHaveLength(2));

  const at = new Date(2025, 0, 15, 9, 30).getTime();
  expect(seen).toEqual([
    { event: 'fresh_ink_awarded', params: { inkId: 'ember' }, timestamp: at },
    { event: 'ink_v2_atmosphere_bold_changed', params: undefined, timestamp: at }
  ]);
  expect(fake.calls.map((call) => call.args)).toEqual([
    { kind: 'fresh_ink_awarded', metadata: { inkId: 'ember' } },
    { kind: 'ink_v2_atmosphere_bold_changed' }
  ]);
});

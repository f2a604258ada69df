// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake-shell';

type Links = typeof import('./native-links');
let links: Links;
let fake: FakeShell;
let error: ReturnType<typeof vi.spyOn>;

const windowCalls = {
  'plugin:window|show': () => null,
  'plugin:window|unminimize': () => null,
  'plugin:window|set_focus': () => null
};

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeShell({ ...windowCalls, get_tasks: () => [] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
  links = await import('./native-links');
});

afterEach(() => {
  fake.remove();
  vi.restoreAllMocks();
  delete window.__QUORVEL_LOG;
});

describe('the due check', () => {
  it.each([
    [true, true],
    [false, false]
  ])('sends keepOverdueReminders %s when keepRemindingPastDue is %s', async (setting, sent) => {
    const { settingsStore } = await import('$lib/stores/settings.svelte');
    settingsStore.setKeepRemindingPastDue(setting);
    fake.handle({ check_due_tasks_command: () => [] });
    await links.checkDueTasks();
    expect(fake.calls.filter((call) => call.cmd === 'check_due_tasks_command').map((call) => call.args)).toEqual([
      { keepOverdueReminders: sent }
    ]);
  });

  it('logs a failed check and does not throw', async () => {
    fake.handle({
      check_due_tasks_command: () => {
        throw 'failed to open database: disk I/O error';
      }
    });
    await expect(links.checkDueTasks()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('Failed to check due tasks:', 'failed to open database: disk I/O error');
  });
});

describe('a reminder', () => {
  it.each<[string, boolean, object | null, boolean]>([
    ['pulses the card when the pulse setting is on', true, { body: 'b', taskId: 't-1', title: 'Pay rent' }, true],
    ['does not pulse with the setting off', false, { body: 'b', taskId: 't-1', title: 'Pay rent' }, false],
    ['does not pulse without a task id', true, { title: 'Pay rent' }, false],
    ['takes a missing payload as empty', true, null, false]
  ])('%s, logs it and raises the window', async (_name, pulseOn, payload, pulses) => {
    const { settingsStore } = await import('$lib/stores/settings.svelte');
    const { reminderPulse } = await import('$lib/stores/reminder-pulse.svelte');
    settingsStore.setEnableReminderPulse(pulseOn);
    window.__QUORVEL_LOG = [];
    links.handleReminder(payload as never);
    expect(window.__QUORVEL_LOG).toEqual([
      expect.objectContaining({ type: 'info', message: 'Reminder triggered', title: (payload as { title?: string })?.title ?? '' })
    ]);
    expect(reminderPulse.current.has('t-1')).toBe(pulses);
    await vi.waitFor(() => expect(fake.commandNames()).toContain('plugin:window|set_focus'), { timeout: 10_000 });
  });
});

it.each([
  ['MacIntel', 'Option + Space'],
  ['Linux x86_64', 'Ctrl + Shift + Space']
])('the quick-capture label on %s is %s until the native side names its own', (platform, label) => {
  expect(links.defaultQuickCaptureLabel(platform)).toBe(label);
});

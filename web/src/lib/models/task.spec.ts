import { describe, expect, it, vi } from 'vitest';
import {
  formatUuidV4,
  generateTaskId,
  isValidTaskId,
  normalizeTask,
  toTaskRow,
  toUiTask,
  type TaskRow,
  type UiTask
} from './task';

const NOW = new Date('2026-01-14T09:00:00.000Z');

const base: UiTask = {
  id: '0b6f9c5e-8f51-4c0e-9d43-6f0f1b4f2a11',
  title: 'call mom',
  dueDate: null,
  isCompleted: false,
  completedAt: null,
  createdAt: '2026-01-10T08:00:00.000Z',
  sortOrder: 3,
  recurrence: 'none',
  ink: null
};

describe('task mappings', () => {
  it('maps a native row without sort stamp, recurrence or ink to 0, "none" and null', () => {
    const row = { id: base.id, title: 'a', is_completed: false, created_at: '2026-01-10 08:00:00', priority: 'now' } as TaskRow;
    expect(toUiTask(row)).toEqual({
      id: base.id,
      title: 'a',
      dueDate: null,
      isCompleted: false,
      completedAt: null,
      createdAt: '2026-01-10 08:00:00',
      sortOrder: 0,
      recurrence: 'none',
      ink: null
    });
  });

  it('writes the nine snake_case keys in order and no priority', () => {
    const row = toTaskRow({ ...base, dueDate: '2026-01-15T14:00:00.000Z', ink: 'ember' });
    expect(Object.keys(row)).toEqual([
      'id', 'title', 'due_date', 'is_completed', 'completed_at', 'created_at', 'sort_order', 'recurrence', 'ink'
    ]);
    expect(toUiTask(row as TaskRow)).toEqual({ ...base, dueDate: '2026-01-15T14:00:00.000Z', ink: 'ember' });
  });
});

describe('normalizeTask', () => {
  it.each([
    ['a blank ink becomes null', { ink: '  ' }, { ink: null }],
    ['an ink is trimmed', { ink: ' ember ' }, { ink: 'ember' }],
    ['an ink that is not text becomes null', { ink: 7 }, { ink: null }],
    ['a completed task without completion time is completed at its creation', { isCompleted: true }, { completedAt: '2026-01-10T08:00:00.000Z' }],
    ['an unparsable completion time becomes null', { isCompleted: true, completedAt: 'later' }, { completedAt: null }],
    ['a creation time is rewritten with milliseconds and Z', { createdAt: '2026-01-10T09:00:00+01:00' }, { createdAt: '2026-01-10T08:00:00.000Z' }],
    ['a missing creation time becomes now', { createdAt: undefined }, { createdAt: NOW.toISOString() }],
    ['an unparsable creation time becomes now', { createdAt: 'yesterday' }, { createdAt: NOW.toISOString() }],
    ['a sort stamp that is not finite becomes 0', { sortOrder: Number.NaN }, { sortOrder: 0 }],
    ['a completion flag becomes a boolean', { isCompleted: 1 }, { isCompleted: true }],
    ['a missing recurrence becomes "none"', { recurrence: undefined }, { recurrence: 'none' }],
    ['the due date is kept as given', { dueDate: 'not a date' }, { dueDate: 'not a date' }]
  ])('%s', (_name, changes, expected) => {
    const input = { ...base, ...changes } as unknown as UiTask;
    expect(normalizeTask(input, NOW)).toMatchObject(expected);
  });

  // Common UTC texts are rewritten without building dates; each must come out as parsing and
  // printing it gives (null where it does not parse), including the ones left to the general way.
  it.each([
    ['2026-03-05T09:30:00.123Z'],
    ['2026-03-05T09:30:00.123456+00:00'],
    ['2026-03-05T09:30:00.1239Z'],
    ['2026-03-05T09:30:00.9999999+00:00'],
    ['2026-03-05T09:30:00.5+00:00'],
    ['2026-03-05T09:30:00Z'],
    ['2026-03-05T09:30:00+00:00'],
    ['0000-01-01T00:00:00Z'],
    ['2026-02-28T23:59:59.999Z'],
    ['2026-02-29T10:00:00Z'],
    ['2024-02-29T10:00:00Z'],
    ['2026-02-30T10:00:00.000+00:00'],
    ['2026-04-31T10:00:00Z'],
    ['2026-12-31T23:59:59.999Z'],
    ['2026-13-01T10:00:00Z'],
    ['2026-00-10T10:00:00Z'],
    ['2026-03-00T10:00:00Z'],
    ['2026-03-05T24:00:00Z'],
    ['2026-03-05T09:60:00Z'],
    ['2026-03-05T09:30:60Z'],
    ['2026-03-05T09:30:00.Z'],
    ['2026-03-05T09:30:00.123+01:00'],
    ['2026-03-05T09:30:00.123-00:00'],
    ['2026-03-05 09:30:00.123Z'],
    ['2026-03-05T09:30:00.123z'],
    ['+002026-03-05T09:30:00.123Z']
  ])('the time text %s is rewritten as parsing and printing it gives', (text) => {
    const time = new Date(text).getTime();
    const expected = Number.isNaN(time) ? null : new Date(time).toISOString();
    const task = normalizeTask({ ...base, isCompleted: true, createdAt: text, completedAt: text }, NOW);
    expect(task.completedAt).toBe(expected);
    expect(task.createdAt).toBe(expected ?? NOW.toISOString());
  });
});

describe('task identifiers', () => {
  it.each([
    ['0b6f9c5e-8f51-4c0e-9d43-6f0f1b4f2a11', true],
    ['0B6F9C5E-8F51-4C0E-9D43-6F0F1B4F2A11', true],
    ['0b6f9c5e8f514c0e9d436f0f1b4f2a11', false],
    ['0b6f9c5e-8f51-4c0e-9d43-6f0f1b4f2a1', false],
    ['task-1', false],
    [42, false]
  ])('isValidTaskId(%s) is %s', (id, valid) => {
    expect(isValidTaskId(id)).toBe(valid);
  });

  it('stamps version 4 and the variant into raw bytes', () => {
    expect(formatUuidV4(new Uint8Array(16).fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(formatUuidV4(new Uint8Array(16))).toBe('00000000-0000-4000-8000-000000000000');
  });

  it('falls back to random bytes when the platform has no UUID function', () => {
    vi.stubGlobal('crypto', { getRandomValues: (bytes: Uint8Array) => bytes.fill(0xab) });
    try {
      expect(generateTaskId()).toBe('abababab-abab-4bab-abab-abababababab');
    } finally {
      vi.unstubAllGlobals();
    }
    expect(isValidTaskId(generateTaskId())).toBe(true);
  });
});

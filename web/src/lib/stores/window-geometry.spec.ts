import { describe, expect, it } from 'vitest';
import { initialWindowState, matchWindowPreset, monitorAreas, planRestore, readStoredState, type WindowState } from './window-geometry';

describe('matchWindowPreset', () => {
  it.each<[number, number, string | null]>([
    [400, 530, 'note'],
    [405, 535, 'note'],
    [408, 522, 'note'],
    [409, 530, null],
    [400, 600, null],
    [520, 680, 'standard'],
    [512.5, 687.75, 'standard'],
    [700, 900, 'large'],
    [692, 908, 'large'],
    [691, 900, null]
  ])('%f × %f → %s', (width, height, expected) => expect(matchWindowPreset(width, height)).toBe(expected));
});

describe('readStoredState', () => {
  it.each<[string, unknown, Partial<WindowState> | null]>([
    ['a full record', { width: 520, height: 680, x: 10, y: 20, maximized: false, preset: 'standard' }, { width: 520, preset: 'standard' }],
    ['maximised as a truthy value', { maximized: 1 }, { maximized: true, width: null }],
    ['extra fields are kept', { width: 400, monitor: 'HDMI-1' }, { width: 400, monitor: 'HDMI-1' }],
    ['a text', 'big', null],
    ['a list', [400, 400], null],
    ['nothing', undefined, null]
  ])('%s', (_name, stored, expected) => {
    const record = readStoredState(stored);
    if (expected === null) expect(record).toBeNull();
    else expect(record).toMatchObject(expected);
  });
});

// Two monitors side by side: a 1920 × 1080 one at scale 1, and a 4K one at scale 2 to its right.
const monitors = monitorAreas([
  { name: 'left', size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 1 },
  { name: 'right', size: { width: 3840, height: 2160 }, position: { x: 3840, y: 0 }, scaleFactor: 2 },
  { name: 'broken', size: { width: 0, height: 10 }, position: { x: 0, y: 0 } },
  'not a monitor'
]);

describe('planRestore', () => {
  const record = (fields: Partial<WindowState>): WindowState => ({ ...initialWindowState(), ...fields });
  const centredOnLeft = { x: 760, y: 340 };

  it('reads the monitors in logical pixels', () => {
    expect(monitors).toEqual([
      { x: 0, y: 0, width: 1920, height: 1080 },
      { x: 1920, y: 0, width: 1920, height: 1080 }
    ]);
  });

  // [case, record, monitors known, expected size, expected position, corrected]
  it.each<[string, Partial<WindowState>, boolean, object, object | null, boolean]>([
    ['on the first monitor', { width: 520, height: 680, x: 100, y: 50 }, true, { width: 520, height: 680 }, { x: 100, y: 50 }, false],
    ['on the second monitor', { width: 520, height: 680, x: 2500, y: 100 }, true, { width: 520, height: 680 }, { x: 2500, y: 100 }, false],
    ['mostly off the right edge but still grabbable', { width: 520, height: 680, x: 3790, y: 100 }, true, { width: 520, height: 680 }, { x: 3790, y: 100 }, false],
    ['only a sliver left on screen', { width: 520, height: 680, x: 3820, y: 100 }, true, { width: 400, height: 400 }, centredOnLeft, true],
    ['far off every monitor', { width: 520, height: 680, x: -5000, y: 8000 }, true, { width: 400, height: 400 }, centredOnLeft, true],
    ['above every monitor', { width: 700, height: 900, x: 100, y: -1500 }, true, { width: 400, height: 400 }, centredOnLeft, true],
    ['no size', { x: 100, y: 100 }, true, { width: 400, height: 400 }, { x: 100, y: 100 }, true],
    ['a zero size', { width: 0, height: 0, x: 100, y: 100 }, true, { width: 400, height: 400 }, { x: 100, y: 100 }, true],
    ['a size that is not a number', { width: Number.NaN, height: 600 }, true, { width: 400, height: 400 }, null, true],
    ['no position keeps the shell placement', { width: 520, height: 680 }, true, { width: 520, height: 680 }, null, false],
    ['nothing stored at all', {}, true, { width: 400, height: 400 }, null, true],
    ['monitors unknown: the position is trusted', { width: 520, height: 680, x: -5000, y: 8000 }, false, { width: 520, height: 680 }, { x: -5000, y: 8000 }, false]
  ])('%s', (_name, fields, known, size, position, corrected) => {
    expect(planRestore(record(fields), known ? monitors : [])).toEqual({ size, position, corrected });
  });

  it('centres on the home monitor even when it is smaller than the minimum', () => {
    const tiny = [{ x: 50, y: 60, width: 320, height: 240 }];
    expect(planRestore(record({ width: 500, height: 500, x: 9000, y: 9000 }), tiny).position).toEqual({ x: 50, y: 60 });
  });
});

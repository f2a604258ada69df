import { describe, expect, it } from 'vitest';
import { findDemoScript, HERO_SCRIPTS } from './demo-scripts';

describe('findDemoScript', () => {
  it.each(['theme', 'density', 'compact', 'add-task', 'complete', 'ink', 'filter', 'timeline', 'scribble', 'pinned', 'calendar'])(
    'finds %s',
    (name) => {
      expect(findDemoScript(name)?.run).toBeTypeOf('function');
    }
  );

  it.each(['constructor', '__proto__', 'toString', 'hasOwnProperty', 'valueOf', 'prototype', '', 'Theme', ' theme', 'add_task'])(
    'finds nothing for %j',
    (name) => {
      expect(findDemoScript(name)).toBeNull();
    }
  );

  it.each([undefined, null, 42, {}, ['theme']])('finds nothing for the value %j', (value) => {
    expect(findDemoScript(value)).toBeNull();
  });

  it('has every script the hero demo runs', () => {
    expect(HERO_SCRIPTS.map((name) => findDemoScript(name) !== null)).toEqual([true, true, true, true, true]);
  });
});

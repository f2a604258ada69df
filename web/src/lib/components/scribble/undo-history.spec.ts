import { describe, expect, it } from 'vitest';
import { UndoHistory, applyChange, type Change, type ChangeKind } from './undo-history';

// Applies the changes in turn to `text`, recording each, and gives the history with the text.
function typed(text: string, steps: [Change, ChangeKind][]) {
  const history = new UndoHistory();
  for (const [change, kind] of steps) {
    const before = { start: change.at, end: change.at + change.removed.length };
    const caret = change.at + change.inserted.length;
    history.record(change, kind, before, { start: caret, end: caret });
    text = applyChange(text, change);
  }
  return { history, text };
}

function undoAll(history: UndoHistory, text: string): string[] {
  const texts = [text];
  for (let step = history.undo(); step; step = history.undo()) texts.push((text = applyChange(text, step)));
  return texts;
}

describe('UndoHistory', () => {
  it('undoes a run of typing in one step and a paste after it in another', () => {
    const { history, text } = typed('', [
      [{ at: 0, removed: '', inserted: 'a' }, 'typing'],
      [{ at: 1, removed: '', inserted: 'b' }, 'typing'],
      [{ at: 2, removed: '', inserted: 'c' }, 'typing'],
      [{ at: 3, removed: '', inserted: ' pasted' }, 'other']
    ]);
    expect(undoAll(history, text)).toEqual(['abc pasted', 'abc', '']);
  });

  it.each([
    ['Backspace', [{ at: 3, removed: 'd', inserted: '' }, { at: 2, removed: 'c', inserted: '' }]],
    ['Delete', [{ at: 2, removed: 'c', inserted: '' }, { at: 2, removed: 'd', inserted: '' }]]
  ])('joins deletions by %s into one step', (_key, changes) => {
    const { history, text } = typed('abcde', changes.map((change) => [change, 'deleting'] as [Change, ChangeKind]));
    expect(text).toBe('abe');
    expect(undoAll(history, text)).toEqual(['abe', 'abcde']);
  });

  it('starts a new step after the caret moved', () => {
    const history = new UndoHistory();
    history.record({ at: 0, removed: '', inserted: 'a' }, 'typing', { start: 0, end: 0 }, { start: 1, end: 1 });
    history.breakRun();
    history.record({ at: 1, removed: '', inserted: 'b' }, 'typing', { start: 1, end: 1 }, { start: 2, end: 2 });
    expect(undoAll(history, 'ab')).toEqual(['ab', 'a', '']);
  });

  it('redoes what was undone, with the selection after it, until something new is typed', () => {
    const { history, text } = typed('x', [[{ at: 0, removed: 'x', inserted: 'yy' }, 'other']]);
    const undone = history.undo()!;
    expect(undone.selection).toEqual({ start: 0, end: 1 });
    const back = applyChange(text, undone);
    const redone = history.redo()!;
    expect([applyChange(back, redone), redone.selection]).toEqual(['yy', { start: 2, end: 2 }]);
    history.undo();
    history.record({ at: 0, removed: '', inserted: 'z' }, 'typing', { start: 0, end: 0 }, { start: 1, end: 1 });
    expect(history.redo()).toBeNull();
  });
});

// The pad's undo and redo. The text area holds only the lines near the view and is given new text
// whenever the view moves, which empties the browser's own undo list; so the pad keeps its own over
// the whole page. Each step is one replacement (`at`, the text removed and the text inserted) with
// the selection before and after it. Typing in a run, and deleting in a run, join one step as they
// do in a text area; anything else (a move of the caret, a paste, a format) ends the run.

export interface Range {
  start: number;
  end: number;
}

export interface Change {
  at: number;
  removed: string;
  inserted: string;
}

/** "typing" and "deleting" runs join; "other" steps stand alone. */
export type ChangeKind = 'typing' | 'deleting' | 'other';

interface Step extends Change {
  kind: ChangeKind;
  before: Range;
  after: Range;
}

/** What undoing or redoing a step does: the replacement to apply and the selection after it. */
export interface Replay extends Change {
  selection: Range;
}

const LIMIT = 500;

/** The text after `change`. */
export function applyChange(text: string, change: Change): string {
  return text.slice(0, change.at) + change.inserted + text.slice(change.at + change.removed.length);
}

export class UndoHistory {
  #done: Step[] = [];
  #undone: Step[] = [];
  #joinable = false;

  /** Records a change the user made. */
  record(change: Change, kind: ChangeKind, before: Range, after: Range): void {
    if (change.removed === '' && change.inserted === '') return;
    this.#undone = [];
    const last = this.#done.at(-1);
    if (this.#joinable && last && last.kind === kind && kind !== 'other' && this.#join(last, change)) {
      last.after = after;
      return;
    }
    this.#done.push({ ...change, kind, before, after });
    if (this.#done.length > LIMIT) this.#done.shift();
    this.#joinable = kind !== 'other';
  }

  // Typing goes on where the last typing ended; a deletion goes on where the last one was (Backspace
  // before it, Delete at it).
  #join(last: Step, change: Change): boolean {
    if (last.kind === 'typing' && change.removed === '' && change.at === last.at + last.inserted.length) {
      last.inserted += change.inserted;
      return true;
    }
    if (last.kind === 'deleting' && change.inserted === '' && last.inserted === '') {
      if (change.at + change.removed.length === last.at) {
        last.at = change.at;
        last.removed = change.removed + last.removed;
        return true;
      }
      if (change.at === last.at) {
        last.removed += change.removed;
        return true;
      }
    }
    return false;
  }

  /** The caret moved or something else broke the run: the next change starts a step of its own. */
  breakRun(): void {
    this.#joinable = false;
  }

  get canUndo(): boolean {
    return this.#done.length > 0;
  }

  get canRedo(): boolean {
    return this.#undone.length > 0;
  }

  undo(): Replay | null {
    const step = this.#done.pop();
    if (!step) return null;
    this.#undone.push(step);
    this.#joinable = false;
    return { at: step.at, removed: step.inserted, inserted: step.removed, selection: step.before };
  }

  redo(): Replay | null {
    const step = this.#undone.pop();
    if (!step) return null;
    this.#done.push(step);
    this.#joinable = false;
    return { at: step.at, removed: step.removed, inserted: step.inserted, selection: step.after };
  }

  /** Forgets every step (the text was replaced from elsewhere). */
  clear(): void {
    this.#done = [];
    this.#undone = [];
    this.#joinable = false;
  }
}

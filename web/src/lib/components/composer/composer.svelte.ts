// The composer's state and behaviour, apart from its markup: the text, the ink chosen from the #
// menu, the open tag query and its highlighted row, and submitting. One submit at a time: an Enter
// while a task is being created creates nothing more, and the Enter that ends an input-method
// composition only ends the composition.

import type { UiTask } from '$lib/models/task';
import { suggestInks, type InkSuggestion } from '$lib/inks/ink-words';
import { composeTask } from './compose-task';
import { findTagQuery, removeTagToken, type TagQuery } from './tag-query';

export const ADD_FAILED_MESSAGE = 'Could not add task. Please try again.';

/**
 * What the user has typed and the ink chosen from the # menu. The main page keeps it, so both
 * outlive the composer when the Tasks tab is left and opened again.
 */
export class ComposerDraft {
  text = $state('');
  chosenInk = $state<string | null>(null); // pending until the next successful submit
}

export interface ComposerDeps {
  addTask(title: string, options: { dueDate: string | null; recurrence: string; ink: string | null }): Promise<UiTask | undefined>;
  showToast(message: string): void;
  /** The composer's inputs from its owner, read at every use. */
  settings(): { inkCount: number; inkFilter: string };
  onTaskCreated?(detail: { id: string }): void;
  now?(): Date;
  /** Where the text and the chosen ink are kept; the composer's own when not given. */
  draft?: ComposerDraft;
}

/** What a key press in the field did, so the component knows whether to stop its default. */
export type KeyOutcome = 'handled' | 'ignored';

export interface ComposerKey {
  key: string;
  isComposing?: boolean;
  keyCode?: number;
}

export class ComposerController {
  readonly draft: ComposerDraft;
  tagQuery = $state<TagQuery | null>(null);
  highlighted = $state(0);
  readonly suggestions: InkSuggestion[] = $derived.by(() =>
    this.tagQuery ? suggestInks(this.tagQuery.query, { inkCount: this.#deps.settings().inkCount }) : []
  );
  readonly menuOpen: boolean = $derived(this.tagQuery !== null && this.suggestions.length > 0);

  readonly #deps: ComposerDeps;
  #submitting = false;
  #composing = false;
  #compositionJustEnded = false;

  constructor(deps: ComposerDeps) {
    this.#deps = deps;
    this.draft = deps.draft ?? new ComposerDraft();
  }

  get text(): string {
    return this.draft.text;
  }

  set text(value: string) {
    this.draft.text = value;
  }

  get chosenInk(): string | null {
    return this.draft.chosenInk;
  }

  set chosenInk(value: string | null) {
    this.draft.chosenInk = value;
  }

  get submitting(): boolean {
    return this.#submitting;
  }

  /** Re-reads the tag query from the caret; a new query text starts the menu at its first row. */
  updateQuery(caret: number | null): void {
    const next = findTagQuery(this.text, caret);
    if (next?.query !== this.tagQuery?.query) this.highlighted = 0;
    this.tagQuery = next;
  }

  closeMenu(): void {
    this.tagQuery = null;
  }

  moveHighlight(step: 1 | -1): void {
    const count = this.suggestions.length;
    if (count > 0) this.highlighted = (this.highlighted + step + count) % count;
  }

  /** Takes a suggestion: its ink becomes the chosen ink and the token leaves the text. Gives the caret. */
  choose(index: number): number | null {
    const query = this.tagQuery;
    const suggestion = this.suggestions[index];
    if (!query || !suggestion) return null;
    const { text, caret } = removeTagToken(this.text, query);
    this.chosenInk = suggestion.inkId;
    this.text = text;
    this.tagQuery = null;
    return caret;
  }

  compositionStart(): void {
    this.#composing = true;
  }

  compositionEnd(): void {
    this.#composing = false;
    // Some engines send the Enter that ends a composition after compositionend; it must not submit.
    this.#compositionJustEnded = true;
    setTimeout(() => {
      this.#compositionJustEnded = false;
    }, 0);
  }

  /** Handles a key press in the field; `choose` reports the caret to restore after a menu choice. */
  keydown(event: ComposerKey, choose: (caret: number | null) => void): KeyOutcome {
    if (event.isComposing || event.keyCode === 229 || this.#composing || this.#compositionJustEnded) return 'ignored';
    if (this.menuOpen) {
      switch (event.key) {
        case 'ArrowDown':
          this.moveHighlight(1);
          return 'handled';
        case 'ArrowUp':
          this.moveHighlight(-1);
          return 'handled';
        case 'Enter':
        case 'Tab':
          choose(this.choose(this.highlighted));
          return 'handled';
        case 'Escape':
          this.closeMenu();
          return 'handled';
      }
    }
    if (event.key === 'Escape' && this.tagQuery) {
      this.closeMenu();
      return 'handled';
    }
    if (event.key === 'Enter') {
      void this.submit();
      return 'handled';
    }
    return 'ignored';
  }

  /** Creates the task the text describes. Gives the created task, or nothing. */
  async submit(): Promise<UiTask | undefined> {
    if (this.#submitting) return undefined;
    const submitted = this.text;
    const { inkCount, inkFilter } = this.#deps.settings();
    const now = this.#deps.now?.() ?? new Date();
    const composed = composeTask(submitted, { now, inkCount, inkFilter, chosenInk: this.chosenInk });
    if (!composed) return undefined;
    this.#submitting = true;
    try {
      const { title, dueDate, recurrence, ink } = composed;
      const task = await this.#deps.addTask(title, { dueDate, recurrence, ink });
      if (!task) return undefined;
      this.#deps.onTaskCreated?.({ id: task.id });
      // Text typed while the task was being created is the start of the next task: keep it.
      if (this.text === submitted) this.text = '';
      this.chosenInk = null;
      this.tagQuery = null;
      return task;
    } catch (error) {
      console.error('[AddTaskInput] Failed to add task:', error);
      this.#deps.showToast(ADD_FAILED_MESSAGE);
      return undefined;
    } finally {
      this.#submitting = false;
    }
  }
}

// The state of one open schedule picker: the typed text and what it reads as, the highlighted
// row, the open option row and the custom repeat editor. It never stores a task: every choice
// leaves through `save`, `clear` or `cancel`, and the owner stores it and closes the picker.

import { parseCustomRecurrence, buildCustomRecurrence, type CustomRecurrenceUnit } from '$lib/dates/recurrence';
import {
  quickPickDate,
  readTyped,
  scheduleChoice,
  scheduleRows,
  type QuickPickId,
  type ScheduleChoice,
  type ScheduleRow,
  type ScheduleSuggestion
} from './schedule-choices';

export type OptionRow = 'date' | 'time' | 'repeat';

/** Where a key was pressed: the text field, a row of the list the arrows move through (a quick pick or the suggestion), or any other control. */
export type KeyPlace = 'field' | 'row' | 'control';

export interface ScheduleReports {
  save: (choice: ScheduleChoice) => void;
  clear: () => void;
  cancel: () => void;
}

export interface ScheduleInputs {
  value: string | null | undefined;
  recurrence: string;
}

export class SchedulePanel {
  text = $state('');
  suggestion = $state<ScheduleSuggestion | null>(null);
  error = $state<string | null>(null);
  highlight = $state(0);
  openRow = $state<OptionRow | null>(null);
  customOpen = $state(false);
  customCount = $state(1);
  customUnit = $state<CustomRecurrenceUnit>('week');
  #opener: Element | null = null;

  constructor(
    private readonly inputs: () => ScheduleInputs,
    private readonly reports: ScheduleReports,
    private readonly now: () => Date = () => new Date()
  ) {}

  /** The task's due date, or null when it has none (or an unreadable one). */
  get current(): Date | null {
    const { value } = this.inputs();
    if (!value) return null;
    const date = new Date(value);
    return Number.isNaN(date.getTime()) ? null : date;
  }

  get recurrence(): string {
    return this.inputs().recurrence || 'none';
  }

  get rows(): ScheduleRow[] {
    return scheduleRows(this.text, this.suggestion);
  }

  /** Called each time the picker opens. */
  reset(opener: Element | null): void {
    this.#opener = opener;
    this.text = '';
    this.suggestion = null;
    this.error = null;
    this.highlight = 0;
    this.closeRows();
    const custom = parseCustomRecurrence(this.recurrence);
    if (custom) {
      this.customCount = Math.min(99, custom.interval);
      this.customUnit = custom.unit;
    }
  }

  closeRows(): void {
    this.openRow = null;
    this.customOpen = false;
  }

  type(text: string): void {
    this.text = text;
    const reading = readTyped(text, this.current, this.now());
    this.suggestion = reading.suggestion;
    this.error = reading.error;
    this.highlight = 0;
  }

  save(date: Date, recurrence?: string): void {
    this.reports.save(scheduleChoice(date, recurrence ?? this.recurrence));
  }

  clear(): void {
    this.text = '';
    this.suggestion = null;
    this.error = null;
    this.reports.clear();
  }

  cancel(): void {
    this.reports.cancel();
    const opener = this.#opener;
    if (opener && 'focus' in opener && opener.isConnected) (opener as HTMLElement).focus();
  }

  quick(id: QuickPickId): void {
    const date = quickPickDate(id, this.now(), this.current);
    if (date) this.save(date);
    else this.clear();
  }

  take(index: number): void {
    const row = this.rows[index];
    if (!row) return;
    if (row.type === 'pick') return this.quick(row.pick.id);
    const { suggestion } = row;
    if (suggestion.kind === 'parsed' && suggestion.date) this.save(suggestion.date, suggestion.suggestedRecurrence ?? undefined);
    else if (suggestion.kind === 'repeat' && this.current) this.save(this.current, suggestion.suggestedRecurrence ?? undefined);
  }

  /**
   * A key pressed anywhere in the picker; true when the picker used it. Escape cancels from any
   * control; the arrows move the highlight from the field and the rows they move through; only
   * Enter in the field takes the highlighted row. Every other control keeps its own keys: Enter on
   * a button presses that button (the × cancels), never the highlighted row.
   */
  key(event: Pick<KeyboardEvent, 'key'>, place: KeyPlace): boolean {
    const count = this.rows.length;
    if (event.key === 'Escape') this.cancel();
    else if (place === 'control') return false;
    else if (event.key === 'ArrowDown') this.highlight = (this.highlight + 1) % count;
    else if (event.key === 'ArrowUp') this.highlight = (this.highlight - 1 + count) % count;
    else if (event.key === 'Enter' && place === 'field') this.take(this.highlight);
    else return false;
    return true;
  }

  toggleRow(row: OptionRow): void {
    this.customOpen = false;
    this.openRow = this.openRow === row ? null : row;
  }

  /** A choice in an option row: saved at once, and the row closes. */
  choose(date: Date, recurrence?: string): void {
    this.closeRows();
    this.save(date, recurrence);
  }

  setCustomCount(count: number): void {
    const rounded = Math.round(count);
    this.customCount = Number.isFinite(rounded) ? Math.min(99, Math.max(1, rounded)) : 1;
  }

  saveCustom(): void {
    const current = this.current;
    if (current) this.choose(current, buildCustomRecurrence(this.customUnit, this.customCount));
  }
}

// Names, labels and short codes of the recurrence identifiers that tasks
// carry. Every label the page shows for a recurrence, and every parse of the
// custom form, comes from here. Pure: no state, no date arithmetic (that
// belongs to the task model).

export type CatalogueRecurrenceId = 'none' | 'daily' | 'weekdays' | 'weekly' | 'monthly' | 'yearly';

export type CustomRecurrenceUnit = 'day' | 'week' | 'month';

export interface CustomRecurrence {
  unit: CustomRecurrenceUnit;
  /** A whole number, at least 1. */
  interval: number;
}

export interface RecurrenceCatalogueEntry {
  id: CatalogueRecurrenceId;
  label: string;
  helper: string;
}

export const recurrenceCatalogue: readonly RecurrenceCatalogueEntry[] = [
  { id: 'none', label: 'No repeat', helper: 'One-off task' },
  { id: 'daily', label: 'Daily', helper: 'Repeats every day' },
  { id: 'weekdays', label: 'Weekdays', helper: 'Monday through Friday' },
  { id: 'weekly', label: 'Weekly', helper: 'Repeats every week' },
  { id: 'monthly', label: 'Monthly', helper: 'Repeats on this calendar day' },
  { id: 'yearly', label: 'Yearly', helper: 'Repeats once a year' }
];

const SHORT_LABELS: Record<CatalogueRecurrenceId, string> = {
  none: 'Off',
  daily: '1d',
  weekdays: 'M–F',
  weekly: '1w',
  monthly: '1mo',
  yearly: '1y'
};

const UNIT_SHORT: Record<CustomRecurrenceUnit, string> = { day: 'd', week: 'w', month: 'mo' };

const CUSTOM_PATTERN = /^custom:(day|week|month):(\d+)$/;

function catalogueEntry(id: string | null | undefined): RecurrenceCatalogueEntry | undefined {
  return recurrenceCatalogue.find((entry) => entry.id === id);
}

/** The unit and interval of a custom identifier, or null for anything else. */
export function parseCustomRecurrence(id: string | null | undefined): CustomRecurrence | null {
  if (typeof id !== 'string') return null;
  const match = CUSTOM_PATTERN.exec(id);
  if (!match) return null;
  const interval = Number.parseInt(match[2], 10);
  return interval >= 1 ? { unit: match[1] as CustomRecurrenceUnit, interval } : null;
}

/**
 * The custom identifier for a unit and a count, the count rounded (halves
 * upward) and at least 1. A count that is no number (an emptied field) gives 1,
 * so the result is always a valid identifier.
 */
export function buildCustomRecurrence(unit: CustomRecurrenceUnit, count: number): string {
  const rounded = Math.round(count);
  const interval = Number.isFinite(rounded) ? Math.max(1, rounded) : 1;
  // BigInt writes large whole numbers as plain digits, never in exponent form.
  return `custom:${unit}:${BigInt(interval)}`;
}

function unitWord(unit: CustomRecurrenceUnit, interval: number): string {
  return interval === 1 ? unit : `${unit}s`;
}

/** "Every day", "Every 3 weeks", a catalogue label, or "No repeat". */
export function recurrenceLabel(id: string | null | undefined): string {
  const custom = parseCustomRecurrence(id);
  if (custom) {
    return custom.interval === 1 ? `Every ${custom.unit}` : `Every ${custom.interval} ${unitWord(custom.unit, custom.interval)}`;
  }
  return catalogueEntry(id)?.label ?? 'No repeat';
}

/** "3d", "2w", "6mo", a catalogue short code, or "Off". */
export function recurrenceShortLabel(id: string | null | undefined): string {
  const custom = parseCustomRecurrence(id);
  if (custom) return `${custom.interval}${UNIT_SHORT[custom.unit]}`;
  const entry = catalogueEntry(id);
  return entry ? SHORT_LABELS[entry.id] : 'Off';
}

/** "Repeats every 2 weeks", a catalogue helper, or "One-off task". */
export function recurrenceHelper(id: string | null | undefined): string {
  const custom = parseCustomRecurrence(id);
  if (custom) return `Repeats every ${custom.interval} ${unitWord(custom.unit, custom.interval)}`;
  return catalogueEntry(id)?.helper ?? 'One-off task';
}

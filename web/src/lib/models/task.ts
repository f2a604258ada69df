// The page's task shape and its mappings to the native task record.
// Everything here is pure: no I/O, no clock except where a caller leaves `now` out.
// A task crosses the command bridge in snake_case and lives in the page in camelCase.

/** A task as the page holds it. */
export interface UiTask {
  id: string;
  title: string;
  dueDate: string | null; // ISO 8601; the page writes milliseconds and Z
  isCompleted: boolean;
  completedAt: string | null;
  createdAt: string;
  sortOrder: number; // manual order of undated tasks, ascending
  recurrence: string; // a recurrence identifier, "none" when the task does not repeat
  ink: string | null; // an ink identifier
}

/** The native task record as the command bridge sends it (priority is never read by the page). */
export interface TaskRow {
  id: string;
  title: string;
  due_date?: string | null;
  is_completed: boolean;
  completed_at?: string | null;
  created_at: string;
  sort_order?: number | null;
  recurrence?: string | null;
  ink?: string | null;
  priority?: string;
}

/** A change record handed to the hosted-backend queue. */
export type TaskMutation =
  | { type: 'upsert'; task: UiTask }
  | { type: 'delete'; id: string }
  | { type: 'sort'; ids: string[] }
  | { type: 'clear' }
  | { type: 'replaceAll'; tasks: UiTask[] };

/** A change exchanged between a user's pages over the realtime channel. */
export type TaskChange =
  | { type: 'UPSERT'; task: UiTask }
  | { type: 'DELETE'; id: string }
  | { type: 'REFRESH'; reason: string };

export function toUiTask(row: TaskRow): UiTask {
  return {
    id: row.id,
    title: row.title,
    dueDate: row.due_date ?? null,
    isCompleted: row.is_completed,
    completedAt: row.completed_at ?? null,
    createdAt: row.created_at,
    sortOrder: row.sort_order ?? 0,
    recurrence: row.recurrence ?? 'none',
    ink: row.ink ?? null
  };
}

/** The native row for a task; no priority key, so the native reader supplies its default. */
export function toTaskRow(task: UiTask): Required<Omit<TaskRow, 'priority'>> {
  return {
    id: task.id,
    title: task.title,
    due_date: task.dueDate ?? null,
    is_completed: task.isCompleted,
    completed_at: task.completedAt ?? null,
    created_at: task.createdAt,
    sort_order: task.sortOrder ?? 0,
    recurrence: task.recurrence ?? 'none',
    ink: task.ink ?? null
  };
}

// A UTC time text as stored copies and the hosted tables write it ("…T09:30:00.123Z",
// "…T09:30:00.123456+00:00").
const UTC_TEXT = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{1,9})?(?:Z|\+00:00)$/;

/**
 * The ISO text of a UTC time text of the common form, worked out without building dates or
 * pieces of text (a list of ten thousand tasks holds twenty thousand of them); undefined for any
 * other text. It gives what parsing and printing the text gives: the fraction cut to milliseconds.
 * Days past the 28th, and fields out of range, are left to the general way, which knows the month
 * lengths and how fields roll over.
 */
function fastUtcIso(text: string): string | undefined {
  if (!UTC_TEXT.test(text)) return undefined;
  const field = (at: number) => (text.charCodeAt(at) - 48) * 10 + text.charCodeAt(at + 1) - 48;
  const month = field(5);
  const day = field(8);
  if (month < 1 || month > 12 || day < 1 || day > 28 || field(11) > 23 || field(14) > 59 || field(17) > 59) return undefined;
  const end = text.endsWith('Z') ? text.length - 1 : text.length - 6; // where the zone starts
  if (end === 23 && text.length === 24) return text; // already the ISO form
  const fraction = end === 19 ? '000' : text.slice(20, Math.min(end, 23)).padEnd(3, '0');
  return `${text.slice(0, 19)}.${fraction}Z`;
}

function isoOrNull(value: unknown): string | null {
  if (typeof value !== 'string' && typeof value !== 'number' && !(value instanceof Date)) return null;
  if (typeof value === 'string') {
    const fast = fastUtcIso(value);
    if (fast !== undefined) return fast;
  }
  const time = new Date(value).getTime();
  return Number.isNaN(time) ? null : new Date(time).toISOString();
}

/**
 * Cleans a task before it is written to a local copy (browser cache, native cache replacement).
 * Tolerates loosely typed input, since cached and remote data may come from older pages.
 */
export function normalizeTask(task: UiTask, now: Date = new Date()): UiTask {
  const loose = task as unknown as Record<string, unknown>;
  const ink = typeof loose.ink === 'string' && loose.ink.trim() !== '' ? loose.ink.trim() : null;
  const createdAt = isoOrNull(loose.createdAt) ?? now.toISOString();
  const isCompleted = Boolean(loose.isCompleted);
  let completedAt: string | null;
  if (loose.completedAt !== undefined && loose.completedAt !== null) completedAt = isoOrNull(loose.completedAt);
  else completedAt = isCompleted ? createdAt : null;
  const sortOrder = typeof loose.sortOrder === 'number' && Number.isFinite(loose.sortOrder) ? loose.sortOrder : 0;
  return {
    id: task.id,
    title: task.title,
    dueDate: task.dueDate ?? null,
    isCompleted,
    completedAt,
    createdAt,
    sortOrder,
    recurrence: task.recurrence ?? 'none',
    ink
  };
}

const TASK_ID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isValidTaskId(id: unknown): id is string {
  return typeof id === 'string' && TASK_ID_PATTERN.test(id);
}

/** A random version-4 UUID, lower-case and hyphenated. */
export function generateTaskId(): string {
  const cryptoApi = globalThis.crypto;
  if (typeof cryptoApi?.randomUUID === 'function') return cryptoApi.randomUUID();
  const bytes = new Uint8Array(16);
  if (typeof cryptoApi?.getRandomValues === 'function') cryptoApi.getRandomValues(bytes);
  else for (let i = 0; i < bytes.length; i += 1) bytes[i] = Math.floor(Math.random() * 256);
  return formatUuidV4(bytes);
}

/** Stamps version 4 and the RFC 4122 variant into 16 bytes and writes them 8-4-4-4-12. */
export function formatUuidV4(bytes: Uint8Array): string {
  const b = Uint8Array.from(bytes);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

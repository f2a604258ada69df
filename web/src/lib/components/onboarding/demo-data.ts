// The sample tasks and notes the demo scripts show, built around the current local time so the
// dated ones always land later today or tomorrow.

import type { UiTask } from '$lib/models/task';
import { LOCAL_COPY_KEY } from '$lib/stores/scribble.svelte';
import { TIP_SEEN_KEY } from '$lib/components/scribble/pad-storage';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
export const PRODUCT_SITE = 'https://quorvel.app';

/** The fallback clock when the given time is invalid: 15 January 2025, 10:00 local. */
function validNow(now: Date): Date {
  return Number.isNaN(now.getTime()) ? new Date(2025, 0, 15, 10, 0, 0, 0) : now;
}

/** The time with minutes, seconds and milliseconds cleared, plus an hour unless it was on the hour. */
export function nextFullHour(time: Date): Date {
  const hour = new Date(time);
  hour.setMinutes(0, 0, 0);
  if (hour.getTime() !== time.getTime()) hour.setHours(hour.getHours() + 1);
  return hour;
}

function tomorrowAtNine(now: Date): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 9, 0, 0, 0);
}

function task(id: string, title: string, fields: Partial<UiTask> & Pick<UiTask, 'createdAt' | 'sortOrder'>): UiTask {
  return { id, title, dueDate: null, isCompleted: false, completedAt: null, recurrence: 'none', ink: null, ...fields };
}

export function demoTasks(at: Date = new Date()): UiTask[] {
  const now = validNow(at);
  const base = now.getTime() - 30 * MINUTE;
  const iso = (ms: number) => new Date(ms).toISOString();
  return [
    task('7d0640c4-2b66-4a7c-8e7c-0e4d9f981b8d', 'Write weekly status email', {
      dueDate: tomorrowAtNine(now).toISOString(),
      recurrence: 'weekly',
      ink: 'ember',
      createdAt: iso(base),
      sortOrder: 0
    }),
    task('a7ad9e13-0f5d-4d62-a284-598f1317e56a', 'Review Q4 budget', {
      dueDate: nextFullHour(new Date(now.getTime() + 2 * HOUR)).toISOString(),
      ink: 'violet',
      createdAt: iso(base + 5_000),
      sortOrder: 1
    }),
    task('9a9c4bf8-3bce-4b3a-8e79-98afc49d9c8d', 'Get bus home', {
      dueDate: nextFullHour(new Date(now.getTime() + 4 * HOUR)).toISOString(),
      ink: 'lagoon',
      createdAt: iso(base + 10_000),
      sortOrder: 2
    }),
    task('d6acbd2b-0c52-4c37-a8c8-2dc5967096ad', 'Drag inklet onto funnel to filter', {
      ink: 'forest',
      createdAt: iso(base + 15_000),
      sortOrder: 3
    }),
    task('e2f65e6b-5e6e-4d4c-8bbd-4d7f4a0de2a9', 'Order replacement notebook', {
      isCompleted: true,
      completedAt: iso(now.getTime() - DAY),
      createdAt: iso(now.getTime() - 2 * DAY),
      sortOrder: 4
    })
  ];
}

/** The sample notes as the older local copy of pages, which the notes store merges in on refresh. */
export function demoScribblePages(at: Date = new Date()): { activePageId: string; pages: { id: string; title: string; content: string; updatedAt: string }[] } {
  const updatedAt = validNow(at).toISOString();
  return {
    activePageId: 'inbox',
    pages: [
      {
        id: 'inbox',
        title: 'Inbox',
        content: [
          'Write weekly status email tomorrow at 9am',
          'Review Q4 budget #violet',
          'Get bus home 6pm #lagoon',
          'Follow up on invoice #sunrise',
          'Ship onboarding update #forest',
          PRODUCT_SITE
        ].join('\n'),
        updatedAt
      },
      {
        id: 'work',
        title: 'Work',
        content: ['Drag inklet onto a task', 'Drag inklet onto funnel to filter', 'Schedule a task for next week #forest'].join('\n'),
        updatedAt
      }
    ]
  };
}

/** Leaves the sample notes in local storage for the notes store to merge; failures are ignored. */
export function writeDemoScribblePages(storage: Storage | null, at: Date = new Date()): void {
  if (!storage) return;
  try {
    storage.setItem(LOCAL_COPY_KEY, JSON.stringify(demoScribblePages(at)));
    storage.setItem(TIP_SEEN_KEY, 'true');
  } catch {
    // The demo simply runs without its sample notes.
  }
}

/** The two example tasks of the demo day: due today at 09:00 and 17:30 local, even when passed. */
export function demoDayTasks(at: Date = new Date()): { title: string; dueDate: string; recurrence: string }[] {
  const day = (hours: number, minutes: number) =>
    new Date(at.getFullYear(), at.getMonth(), at.getDate(), hours, minutes, 0, 0).toISOString();
  return [
    { title: 'Plan today in Quorvel', dueDate: day(9, 0), recurrence: 'weekdays' },
    { title: 'Weekly review (repeat)', dueDate: day(17, 30), recurrence: 'weekly' }
  ];
}

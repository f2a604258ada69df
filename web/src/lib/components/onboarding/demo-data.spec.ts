import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demoDayTasks, demoScribblePages, demoTasks, nextFullHour } from './demo-data';

// Each zone with its offset in January (minutes behind UTC), to prove the zone took effect.
const ZONES: [string, number][] = [
  ['America/New_York', 300],
  ['Australia/Sydney', -660]
];
const initialZone = process.env.TZ;

const local = (month: number, day: number, hour: number, minute = 0) => new Date(2026, month - 1, day, hour, minute).toISOString();

for (const [zone, offset] of ZONES) {
  describe(`demo tasks in ${zone}`, () => {
    beforeAll(() => {
      process.env.TZ = zone;
      expect(new Date(2026, 0, 14).getTimezoneOffset()).toBe(offset);
    });
    afterAll(() => {
      process.env.TZ = initialZone;
    });

    // now (local) → due times of "Review Q4 budget" and "Get bus home" (local).
    it.each([
      [[10, 20], [13, 0], [15, 0]],
      [[10, 0], [12, 0], [14, 0]],
      [[10, 59], [13, 0], [15, 0]],
      [[21, 30], [24, 0], [26, 0]] // past midnight: the next day
    ])('at %j', ([hour, minute], budget, bus) => {
      const now = new Date(2026, 0, 14, hour, minute);
      const byTitle = new Map(demoTasks(now).map((task) => [task.title, task]));
      expect(byTitle.get('Review Q4 budget')!.dueDate).toBe(local(1, 14, budget[0], budget[1]));
      expect(byTitle.get('Get bus home')!.dueDate).toBe(local(1, 14, bus[0], bus[1]));
      expect(byTitle.get('Write weekly status email')!.dueDate).toBe(local(1, 15, 9));
    });

    it('creates them half an hour back, five seconds apart, and completed the notebook a day ago', () => {
      const now = new Date(2026, 0, 14, 10, 20);
      const list = demoTasks(now);
      const base = now.getTime() - 30 * 60_000;
      expect(list.slice(0, 4).map((task) => Date.parse(task.createdAt) - base)).toEqual([0, 5000, 10000, 15000]);
      expect(list.map((task) => [task.sortOrder, task.recurrence, task.ink, task.isCompleted])).toEqual([
        [0, 'weekly', 'ember', false],
        [1, 'none', 'violet', false],
        [2, 'none', 'lagoon', false],
        [3, 'none', 'forest', false],
        [4, 'none', null, true]
      ]);
      expect(list[4].completedAt).toBe(new Date(now.getTime() - 86_400_000).toISOString());
      expect(list[4].createdAt).toBe(new Date(now.getTime() - 2 * 86_400_000).toISOString());
    });

    it('falls back to 15 January 2025, 10:00 local for an invalid time', () => {
      const byTitle = new Map(demoTasks(new Date(Number.NaN)).map((task) => [task.title, task]));
      expect(byTitle.get('Review Q4 budget')!.dueDate).toBe(new Date(2025, 0, 15, 12, 0).toISOString());
      expect(demoScribblePages(new Date(Number.NaN)).pages[0].updatedAt).toBe(new Date(2025, 0, 15, 10, 0).toISOString());
    });

    it('dates the demo day today at 09:00 and 17:30, even after they passed', () => {
      expect(demoDayTasks(new Date(2026, 0, 14, 20, 0))).toEqual([
        { title: 'Plan today in Quorvel', dueDate: local(1, 14, 9), recurrence: 'weekdays' },
        { title: 'Weekly review (repeat)', dueDate: local(1, 14, 17, 30), recurrence: 'weekly' }
      ]);
    });
  });
}

describe('nextFullHour', () => {
  it('keeps a time already on the hour and clears seconds otherwise', () => {
    expect(nextFullHour(new Date(2026, 0, 14, 12, 0, 0, 0)).getHours()).toBe(12);
    expect(nextFullHour(new Date(2026, 0, 14, 12, 0, 0, 1)).getHours()).toBe(13);
  });
});

// Sample lines for the date-phrase benchmarks.

// Lines like those of a notes page: plain words, dates of every kind, and
// look-alikes (ratings, scores, bare numbers) that must be rejected.
export const NOTE_LINES = [
  'call mom tomorrow 3pm about the trip',
  'pay rent 1/5 and water bill',
  'dentist Jan 3, 2020 — reschedule?',
  'meeting at 3pm on friday with the design team',
  'review 4.5/5 stars, rate (7/10): good',
  'buy 2 m of cable and 12 screws',
  'every weekday at 9am standup',
  'in half an hour check the oven',
  '2026-03-10 release notes, 2026-03-10T10:00 deploy',
  'nothing to see here, just a line of ordinary words',
  'fri 5pm next week: retro',
  'eod report; after lunch call Sam'
];

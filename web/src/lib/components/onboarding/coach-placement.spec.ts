import { describe, expect, it } from 'vitest';
import { coachMaxWidth, placeCoachMark, type Box, type CoachPlacement, type CoachPosition, type Size } from './coach-placement';

const CARD: Size = { width: 280, height: 120 };

// anchor, window, preferred side → where the card goes (left, top), its side and its arrow.
const CASES: [name: string, anchor: Box, view: Size, placement: CoachPlacement, expected: CoachPosition][] = [
  // A tab in the title bar of a 400×600 window: room below, card centred under it then clamped right.
  ['tab under the title bar', { left: 40, top: 8, width: 60, height: 28 }, { width: 400, height: 600 }, 'bottom',
    { side: 'bottom', left: 12, top: 52, arrowX: 58, arrowY: -6 }],
  // The composer at the bottom of the window, preferring the top: fits above.
  ['composer, top preferred', { left: 16, top: 520, width: 368, height: 44 }, { width: 400, height: 600 }, 'top',
    { side: 'top', left: 60, top: 384, arrowX: 140, arrowY: 114 }],
  // Bottom preferred but the anchor sits at the window's bottom: the card flips above, arrow at its lower edge.
  ['bottom preferred, anchor at the bottom', { left: 180, top: 350, width: 40, height: 30 }, { width: 400, height: 400 }, 'bottom',
    { side: 'top', left: 60, top: 214, arrowX: 140, arrowY: 114 }],
  // Top preferred near the top edge: flips below.
  ['top preferred, anchor at the top', { left: 300, top: 10, width: 40, height: 30 }, { width: 400, height: 400 }, 'top',
    { side: 'bottom', left: 108, top: 56, arrowX: 212, arrowY: -6 }],
  // The settings gear at the right edge: centred under it would leave the window, so clamped to the right margin.
  ['gear at the right edge', { left: 368, top: 6, width: 28, height: 28 }, { width: 400, height: 400 }, 'bottom',
    { side: 'bottom', left: 108, top: 50, arrowX: 266, arrowY: -6 }],
  // Left preferred with no room on the left: flips right; the arrow sits on the card's left edge.
  ['left preferred, no room', { left: 20, top: 150, width: 60, height: 40 }, { width: 900, height: 600 }, 'left',
    { side: 'right', left: 96, top: 110, arrowX: -6, arrowY: 60 }],
  // Left preferred with room: on the left, arrow on the card's right edge.
  ['left preferred, room', { left: 600, top: 300, width: 200, height: 40 }, { width: 900, height: 600 }, 'left',
    { side: 'left', left: 304, top: 260, arrowX: 274, arrowY: 60 }],
  // Right preferred in a 400×400 window: no room on either side, and clamped inside the window the
  // card would lie over the anchor, so it goes below it.
  ['right preferred in a narrow window', { left: 100, top: 200, width: 200, height: 40 }, { width: 400, height: 400 }, 'right',
    { side: 'bottom', left: 60, top: 256, arrowX: 140, arrowY: -6 }],
  // A tall anchor filling the window: the card is clamped to the bottom margin.
  ['tall anchor, clamped', { left: 0, top: 40, width: 400, height: 340 }, { width: 400, height: 400 }, 'bottom',
    { side: 'top', left: 60, top: 12, arrowX: 140, arrowY: 114 }]
];

describe('placeCoachMark', () => {
  it.each(CASES)('%s', (_name, anchor, view, placement, expected) => {
    const position = placeCoachMark(anchor, CARD, view, placement);
    expect(position).toEqual(expected);
    // Whatever the side, the card lies wholly inside the window, 12 px from its edges.
    expect(position.left).toBeGreaterThanOrEqual(12);
    expect(position.top).toBeGreaterThanOrEqual(12);
    expect(position.left + CARD.width).toBeLessThanOrEqual(view.width - 12);
    expect(position.top + CARD.height).toBeLessThanOrEqual(view.height - 12);
  });
});

const overlaps = (a: Box, b: Box) =>
  Math.min(a.left + a.width, b.left + b.width) > Math.max(a.left, b.left) && Math.min(a.top + a.height, b.top + b.height) > Math.max(a.top, b.top);

// What the step is about must stay in sight: the card leaves the anchor's spot when that spot
// covers it, and sits beside the anchor where it can, else beside what it keeps clear.
const CLEAR_CASES: [name: string, anchor: Box, clear: Box[], view: Size, placement: CoachPlacement, expected: CoachPosition][] = [
  // The Calendar tab in the title bar of a 400×600 window, the month grid under it: under the grid.
  ['the month under the calendar tab', { left: 150, top: 14, width: 66, height: 30 }, [{ left: 12, top: 62, width: 376, height: 280 }],
    { width: 400, height: 600 }, 'bottom', { side: 'bottom', left: 43, top: 358, arrowX: 140, arrowY: -6 }],
  // The pad's Promote button at the header's right, the written line below the header: under the line.
  ['the written line under the promote button', { left: 300, top: 60, width: 70, height: 24 }, [{ left: 16, top: 100, width: 368, height: 26 }],
    { width: 400, height: 600 }, 'right', { side: 'bottom', left: 108, top: 142, arrowX: 227, arrowY: -6 }],
  // The new task's card above the ink tray: the card goes above the task's card, still over the tray.
  ['the new task above the ink tray', { left: 19, top: 503, width: 24, height: 24 }, [{ left: 16, top: 285, width: 368, height: 84 }],
    { width: 400, height: 600 }, 'top', { side: 'top', left: 12, top: 149, arrowX: 19, arrowY: 114 }],
  // Nothing in the way: the anchor's own spot, as without a box to keep clear.
  ['a box elsewhere changes nothing', { left: 40, top: 8, width: 60, height: 28 }, [{ left: 16, top: 400, width: 368, height: 84 }],
    { width: 400, height: 600 }, 'bottom', { side: 'bottom', left: 12, top: 52, arrowX: 58, arrowY: -6 }]
];

describe('placeCoachMark with what to keep clear', () => {
  it.each(CLEAR_CASES)('%s', (_name, anchor, clear, view, placement, expected) => {
    const position = placeCoachMark(anchor, CARD, view, placement, clear);
    expect(position).toEqual(expected);
    const card = { left: position.left, top: position.top, ...CARD };
    expect([...clear, anchor].some((box) => overlaps(card, box))).toBe(false);
  });

  it('in a window too small to keep everything clear, covers as little of it as it can, inside the window', () => {
    const month = { left: 12, top: 62, width: 376, height: 280 };
    const position = placeCoachMark({ left: 150, top: 14, width: 66, height: 30 }, CARD, { width: 400, height: 400 }, 'bottom', [month]);
    // Clamped to the window's foot: only the month's last rows lie under the card.
    expect(position).toMatchObject({ side: 'bottom', top: 268 });
    expect(position.left).toBeGreaterThanOrEqual(12);
    expect(position.left + CARD.width).toBeLessThanOrEqual(388);
  });
});

describe('coachMaxWidth', () => {
  it.each([
    [1200, 320],
    [400, 320],
    [300, 276],
    [264, 240],
    [200, 240]
  ])('a %i px window gives %i px', (width, expected) => {
    expect(coachMaxWidth(width)).toBe(expected);
  });
});

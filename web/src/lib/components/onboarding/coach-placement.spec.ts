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
  // Right preferred in a 400×400 window: no room either side, flips left and is clamped inside.
  ['right preferred in a narrow window', { left: 100, top: 200, width: 200, height: 40 }, { width: 400, height: 400 }, 'right',
    { side: 'left', left: 12, top: 160, arrowX: 274, arrowY: 60 }],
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

import { describe, expect, it } from 'vitest';
import { menuLeft, menuVertical } from './menu-position';

describe('menuVertical', () => {
  // A composer at the foot of the window: the field's top and bottom edges, in window pixels.
  it.each([
    // field top, bottom, menu height, window height → top, max height
    { window: 600, field: [536, 584], menu: 180, top: 340, maxHeight: 180 }, // fits above
    { window: 400, field: [336, 384], menu: 180, top: 140, maxHeight: 180 },
    { window: 400, field: [136, 184], menu: 180, top: 200, maxHeight: 180 }, // field high up: more room below
    { window: 300, field: [236, 284], menu: 260, top: 8, maxHeight: 212 } // cut to the room above
  ])('places a $menu px menu for a field at $field in a $window px window', ({ window, field, menu, top, maxHeight }) => {
    const placed = menuVertical(field[0], field[1], menu, window);
    expect(placed).toEqual({ top, maxHeight });
    expect(placed.top).toBeGreaterThanOrEqual(8);
    expect(placed.top + placed.maxHeight).toBeLessThanOrEqual(window - 8);
  });
});

describe('menuLeft', () => {
  it.each([
    { caret: 200, width: 368, menu: 320, left: 36 },
    { caret: 0, width: 368, menu: 320, left: 12 },
    { caret: 40, width: 300, menu: 320, left: 12 }
  ])('keeps the menu 12 px inside the composer (caret $caret)', ({ caret, width, menu, left }) => {
    expect(menuLeft(caret, width, menu)).toBe(left);
  });
});

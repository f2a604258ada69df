// Where a coach mark's card goes beside the element it points at: on the preferred side unless
// that side lacks the room (then the opposite side), clamped inside the window, with the arrow
// kept on the card's edge facing the anchor's centre.

export type CoachPlacement = 'top' | 'bottom' | 'left' | 'right';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface CoachPosition {
  side: CoachPlacement;
  left: number;
  top: number;
  arrowX: number;
  arrowY: number;
}

/** Distance from the window edges. */
export const COACH_MARGIN = 12;
/** Distance from the anchor. */
export const COACH_GAP = 16;

const OPPOSITE: Record<CoachPlacement, CoachPlacement> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };

/** The card's widest width in a window this wide: 320 at most, never below 240. */
export function coachMaxWidth(windowWidth: number): number {
  return Math.max(240, Math.min(320, windowWidth - 2 * COACH_MARGIN));
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(high, value));
}

export function placeCoachMark(anchor: Box, card: Size, view: Size, placement: CoachPlacement = 'bottom'): CoachPosition {
  const m = COACH_MARGIN;
  const g = COACH_GAP;
  const right = anchor.left + anchor.width;
  const bottom = anchor.top + anchor.height;
  const room: Record<CoachPlacement, number> = {
    top: anchor.top - m,
    bottom: view.height - bottom - m,
    left: anchor.left - m,
    right: view.width - right - m
  };
  const needs = placement === 'top' || placement === 'bottom' ? card.height + g : card.width + g;
  const side = room[placement] < needs ? OPPOSITE[placement] : placement;

  const centreX = anchor.left + anchor.width / 2;
  const middleY = anchor.top + anchor.height / 2;
  let left: number;
  let top: number;
  if (side === 'bottom' || side === 'top') {
    left = centreX - card.width / 2;
    top = side === 'bottom' ? bottom + g : anchor.top - card.height - g;
  } else {
    left = side === 'left' ? anchor.left - card.width - g : right + g;
    top = middleY - card.height / 2;
  }
  // Clamp to the low edge last, so a card larger than the window still starts on screen.
  left = Math.max(m, Math.min(left, view.width - card.width - m));
  top = Math.max(m, Math.min(top, view.height - card.height - m));

  // Above or below the anchor the arrow points at its centre from the facing edge; beside it the
  // arrow sits on the facing edge at the card's middle (the anchor's centre lies outside the card
  // then, so a clamped x would put the arrow inside the card's text).
  const vertical = side === 'bottom' || side === 'top';
  const arrowX = vertical ? clamp(centreX - left, 14, Math.max(14, card.width - 14)) : side === 'right' ? -6 : card.width - 6;
  const arrowY = side === 'bottom' ? -6 : side === 'top' ? card.height - 6 : card.height / 2;
  return { side, left, top, arrowX, arrowY };
}

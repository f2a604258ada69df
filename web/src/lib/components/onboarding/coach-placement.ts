// Where a coach mark's card goes beside the element it points at: on the preferred side unless
// that side lacks the room (then the opposite side), clamped inside the window, never over the
// anchor or what the step is about where the window leaves room elsewhere, with the arrow kept on
// the card's edge facing the anchor.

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

/** The area two boxes share, in square pixels. */
export function overlapArea(a: Box, b: Box): number {
  const width = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
  const height = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

interface Spot {
  side: CoachPlacement;
  left: number;
  top: number;
}

/** The card on one side of a box, before it is clamped into the window. */
function besideBox(box: Box, card: Size, side: CoachPlacement, centreX: number, middleY: number): Spot {
  const g = COACH_GAP;
  switch (side) {
    case 'bottom':
      return { side, left: centreX - card.width / 2, top: box.top + box.height + g };
    case 'top':
      return { side, left: centreX - card.width / 2, top: box.top - card.height - g };
    case 'left':
      return { side, left: box.left - card.width - g, top: middleY - card.height / 2 };
    case 'right':
      return { side, left: box.left + box.width + g, top: middleY - card.height / 2 };
  }
}

function clampIntoView(spot: Spot, card: Size, view: Size): Spot {
  const m = COACH_MARGIN;
  // Clamp to the low edge last, so a card larger than the window still starts on screen.
  return {
    side: spot.side,
    left: Math.max(m, Math.min(spot.left, view.width - card.width - m)),
    top: Math.max(m, Math.min(spot.top, view.height - card.height - m))
  };
}

/**
 * Where the card goes: beside the anchor on the preferred side, or the opposite side when the
 * preferred one lacks the room, clamped inside the window. `keepClear` holds what the step is
 * about (a task card, the line being written, the month): where that spot would cover any of it
 * or the anchor itself (clamped into a window too small for either side),
 * the card tries the anchor's opposite side, then the sides of each box to keep clear, then the
 * anchor's two other sides, and takes the first spot that covers neither those boxes nor the
 * anchor, else the first that covers only the anchor; failing both (a window too small), the spot
 * covering the least of them and the anchor together.
 */
export function placeCoachMark(anchor: Box, card: Size, view: Size, placement: CoachPlacement = 'bottom', keepClear: readonly Box[] = []): CoachPosition {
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

  let spot = clampIntoView(besideBox(anchor, card, side, centreX, middleY), card, view);
  const covers = (at: Spot, box: Box) => overlapArea({ left: at.left, top: at.top, width: card.width, height: card.height }, box) > 0;
  if (keepClear.length > 0 || covers(spot, anchor)) {
    // Beside the anchor on its own axis first, then beside what is kept clear, and only then across
    // the anchor's other axis (where the card would lie over the anchor's neighbours in its row).
    const across = (['bottom', 'top', 'right', 'left'] as const).filter((s) => s !== side && s !== OPPOSITE[side]);
    const spots = [
      besideBox(anchor, card, OPPOSITE[side], centreX, middleY),
      ...keepClear.flatMap((box) => [side, OPPOSITE[side], ...across].map((s) => besideBox(box, card, s, centreX, middleY))),
      ...across.map((s) => besideBox(anchor, card, s, centreX, middleY))
    ].map((candidate) => clampIntoView(candidate, card, view));
    // Covering nothing beats covering only the anchor, which beats covering what is kept clear;
    // among spots that cover it, the one covering the least of both wins.
    const cost = (candidate: Spot): [number, number] => {
      const box = { left: candidate.left, top: candidate.top, width: card.width, height: card.height };
      const clear = keepClear.reduce((sum, kept) => sum + overlapArea(box, kept), 0);
      const anchorArea = overlapArea(box, anchor);
      return clear > 0 ? [2, clear + anchorArea] : [anchorArea > 0 ? 1 : 0, anchorArea];
    };
    let best = cost(spot);
    for (const candidate of spots) {
      const next = cost(candidate);
      if (next[0] < best[0] || (next[0] === best[0] && next[1] < best[1])) {
        spot = candidate;
        best = next;
      }
    }
    spot = { ...spot, side: sideFacing(spot, card, anchor, spot.side) };
  }
  const { left, top } = spot;

  // Above or below the anchor the arrow points at its centre from the facing edge; beside it the
  // arrow sits on the facing edge at the card's middle (the anchor's centre lies outside the card
  // then, so a clamped x would put the arrow inside the card's text).
  const vertical = spot.side === 'bottom' || spot.side === 'top';
  const arrowX = vertical ? clamp(centreX - left, 14, Math.max(14, card.width - 14)) : spot.side === 'right' ? -6 : card.width - 6;
  const arrowY = spot.side === 'bottom' ? -6 : spot.side === 'top' ? card.height - 6 : card.height / 2;
  return { side: spot.side, left, top, arrowX, arrowY };
}

/** The side of the anchor the card really lies on once placed (its edge facing the anchor gets the arrow). */
function sideFacing(spot: Spot, card: Size, anchor: Box, fallback: CoachPlacement): CoachPlacement {
  if (spot.top >= anchor.top + anchor.height) return 'bottom';
  if (spot.top + card.height <= anchor.top) return 'top';
  if (spot.left >= anchor.left + anchor.width) return 'right';
  if (spot.left + card.width <= anchor.left) return 'left';
  return fallback;
}

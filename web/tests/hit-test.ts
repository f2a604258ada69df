// Proves that an element is really on screen: its box lies inside the window, and the element at
// points inside the box (centre, near each corner, and just inside the middle of each edge) is the element or one of its children.
import type { Locator } from 'playwright-core';

export interface HitTest {
  inside: boolean; // the box lies within innerWidth × innerHeight
  hits: boolean[]; // one per probe point
  box: { left: number; top: number; right: number; bottom: number; width: number; height: number };
  /** Per probe point: whether the element there lies in the one `cover` selects (all false without one). */
  covered: boolean[];
}

/** `cover`: a selector of an element that may lie over the target (a coach mark's card). */
export function hitTest(target: Locator, cover?: string): Promise<HitTest> {
  return target.evaluate((element: Element, cover: string | null) => {
    const rect = element.getBoundingClientRect();
    // Near the corners, but inside a rounded (even round) outline, which hit-testing respects.
    const inset = Math.max(Math.min(4, rect.width / 4, rect.height / 4), Math.min(rect.width, rect.height) * 0.2);
    const edge = Math.min(3, rect.width / 4, rect.height / 4); // the middle of each edge
    const midX = rect.left + rect.width / 2;
    const midY = rect.top + rect.height / 2;
    const points: [number, number][] = [
      [midX, midY],
      [rect.left + inset, rect.top + inset],
      [rect.right - inset, rect.top + inset],
      [rect.left + inset, rect.bottom - inset],
      [rect.right - inset, rect.bottom - inset],
      [midX, rect.top + edge],
      [midX, rect.bottom - edge],
      [rect.left + edge, midY],
      [rect.right - edge, midY]
    ];
    const found = points.map(([x, y]) => document.elementFromPoint(x, y));
    const hits = found.map((at) => at !== null && (at === element || element.contains(at)));
    const over = cover ? document.querySelector(cover) : null;
    const covered = found.map((at) => over !== null && at !== null && over.contains(at));
    const inside =
      rect.width > 0 && rect.height > 0 && rect.left >= 0 && rect.top >= 0 && rect.right <= innerWidth && rect.bottom <= innerHeight;
    const { left, top, right, bottom, width, height } = rect;
    return { inside, hits, box: { left, top, right, bottom, width, height }, covered };
  }, cover ?? null);
}

export const ON_SCREEN: Pick<HitTest, 'inside' | 'hits'> = { inside: true, hits: Array<boolean>(9).fill(true) };

/** Fails with the measurements unless no probe point of the element lies under the element `cover` selects. */
export async function expectUncovered(target: Locator, cover: string): Promise<void> {
  const report = await hitTest(target, cover);
  if (report.covered.some(Boolean)) throw new Error(`covered by ${cover}: ${JSON.stringify(report)}`);
}

/** Fails with the measurements unless the element is wholly inside the window and answers every probe point. */
export async function expectOnScreen(target: Locator): Promise<void> {
  const report = await hitTest(target);
  if (!report.inside || !report.hits.every(Boolean)) throw new Error(`not wholly on screen: ${JSON.stringify(report)}`);
}

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { inkDropletCursor, registerInkDroplet } from './droplet.svelte';
import type { InkDragState } from '$lib/events/page-events';
import { readDroppedInk, subscribeInkDragState, writeInkDragData } from './ink-drag';
import { calibratedGrab, grabPointFor, startInkPointerDrag } from './pointer-drag';

function pointer(type: string, x: number, y: number, pointerId = 7): PointerEvent {
  const event = new MouseEvent(type, { clientX: x, clientY: y, bubbles: true });
  Object.defineProperty(event, 'pointerId', { value: pointerId });
  return event as PointerEvent;
}

function sized(element: HTMLElement, left: number, top: number, width: number, height: number): HTMLElement {
  element.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} }) as DOMRect;
  return element;
}

function globals() {
  return [
    window.__QUORVEL_ACTIVE_INK_DRAG__,
    window.__QUORVEL_ACTIVE_INK_PRIME__,
    window.__QUORVEL_ACTIVE_INK_ORIGIN__,
    window.__QUORVEL_ACTIVE_INK_POINTER__
  ];
}

let card: HTMLElement;
let underPointer: Element | null;
let heard: { type: string; taskId: string | undefined; detail: unknown }[];
const record = (event: Event) =>
  heard.push({ type: event.type, taskId: (event.currentTarget as HTMLElement).dataset.taskId, detail: (event as CustomEvent).detail });

beforeEach(() => {
  document.body.innerHTML = '<article data-task-id="t1" data-ink-target="t1"><span id="title">call mom</span></article><button id="dot"></button>';
  card = document.querySelector('article')!;
  underPointer = null;
  document.elementFromPoint = () => underPointer;
  heard = [];
  card.addEventListener('quorvel-hover-ink', record);
  card.addEventListener('quorvel-apply-ink', record);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('drag state', () => {
  it('tells a new subscriber the idle state at once', () => {
    const states: InkDragState[] = [];
    const stop = subscribeInkDragState((state) => states.push(state));
    stop();
    expect(states).toEqual([{ active: false, inkId: null, origin: null }]);
  });
});

describe('pointer drag from the tray', () => {
  const dot = () => sized(document.querySelector<HTMLElement>('#dot')!, 100, 200, 20, 20);

  it('hovers and applies to the card under the pointer, then clears everything', () => {
    const states: InkDragState[] = [];
    const stop = subscribeInkDragState((state) => states.push(state));
    startInkPointerDrag(pointer('pointerdown', 110, 210), dot(), { inkId: 'forest', origin: 'palette', source: 'pointer-global' });
    expect(globals()).toEqual(['forest', 'forest', 'palette', 7]);
    expect(inkDropletCursor.current).toEqual({ visible: true, x: 110 - 18, y: 210 - 27 + 6, color: '#3FA34D', width: 36, height: 54 });

    window.dispatchEvent(pointer('pointermove', 300, 300, 8)); // another pointer: ignored
    expect(inkDropletCursor.current.x).toBe(92);
    underPointer = document.querySelector('#title');
    window.dispatchEvent(pointer('pointermove', 300, 310));
    window.dispatchEvent(pointer('pointermove', 305, 312));
    window.dispatchEvent(pointer('pointerup', 305, 312));
    stop();

    expect(heard).toEqual([
      { type: 'quorvel-hover-ink', taskId: 't1', detail: { active: true, position: { x: 300, y: 310 }, inkId: 'forest' } },
      { type: 'quorvel-hover-ink', taskId: 't1', detail: { active: true, position: { x: 305, y: 312 }, inkId: 'forest' } },
      { type: 'quorvel-apply-ink', taskId: 't1', detail: { inkId: 'forest', source: 'pointer-global', position: { x: 305, y: 312 }, origin: 'palette' } },
      { type: 'quorvel-hover-ink', taskId: 't1', detail: { active: false, position: { x: 0, y: 0 }, inkId: null } }
    ]);
    expect(globals()).toEqual([null, null, null, null]);
    expect(inkDropletCursor.current.visible).toBe(false);
    expect(states.at(0)).toEqual({ active: false, inkId: null, origin: null });
    expect(states.at(1)).toEqual({ active: true, inkId: 'forest', origin: 'palette' });
    expect(states.at(-1)).toEqual({ active: false, inkId: null, origin: null });
  });

  it('sends no apply event when released over empty page space', () => {
    startInkPointerDrag(pointer('pointerdown', 110, 210), dot(), { inkId: 'ember', origin: 'task:t9', source: 'pointer-task' });
    underPointer = document.querySelector('#title');
    window.dispatchEvent(pointer('pointermove', 300, 310));
    underPointer = document.body;
    window.dispatchEvent(pointer('pointermove', 500, 500));
    window.dispatchEvent(pointer('pointerup', 500, 500));
    expect(heard.map((entry) => [entry.type, (entry.detail as { active?: boolean }).active])).toEqual([
      ['quorvel-hover-ink', true],
      ['quorvel-hover-ink', false]
    ]);
    expect(globals()).toEqual([null, null, null, null]);
  });

  it('moves the grab point to where the drawn droplet really sits', () => {
    const element = sized(document.createElement('div'), 0, 0, 36, 54);
    const forget = registerInkDroplet(element);
    sized(element, 95, 190, 36, 54); // drawn 3 px right and 7 px lower than placed
    startInkPointerDrag(pointer('pointerdown', 110, 210), dot(), { inkId: 'ember', origin: 'palette', source: 'pointer-global' });
    window.dispatchEvent(pointer('pointermove', 110, 210));
    expect(inkDropletCursor.current).toMatchObject({ x: 110 - 15, y: 210 - 26 + 6 });
    window.dispatchEvent(pointer('pointercancel', 110, 210));
    forget();
  });
});

describe('grab point arithmetic', () => {
  it.each([
    ['centre of a 20 px dot', { x: 10, y: 10 }, { width: 20, height: 20 }, { x: 18, y: 27 }],
    ['offset beyond the element is clamped', { x: 50, y: -5 }, { width: 20, height: 20 }, { x: 28, y: 17 }],
    ['an element bigger than the droplet', { x: 0, y: 0 }, { width: 100, height: 100 }, { x: 0, y: 0 }],
    ['an element without size', { x: 3, y: 3 }, { width: 0, height: 0 }, { x: 18, y: 16.2 }]
  ])('%s', (_name, offset, size, expected) => {
    expect(grabPointFor(offset, size)).toEqual(expected);
  });

  it.each([
    ['where the grab point says', { x: 110, y: 210 }, { left: 92, top: 189 }, null],
    ['half a pixel off is close enough', { x: 110.4, y: 210 }, { left: 92, top: 189 }, null],
    ['off by a few pixels', { x: 110, y: 210 }, { left: 95, top: 190 }, { x: 15, y: 26 }],
    ['far outside at zoom 2 is scaled down', { x: 200, y: 200 }, { left: 120, top: 140 }, { x: 36, y: 33 }]
  ])('calibration: %s', (_name, point, rect, expected) => {
    vi.stubGlobal('devicePixelRatio', 2);
    expect(calibratedGrab(point, rect, { x: 18, y: 27 })).toEqual(expected);
    vi.unstubAllGlobals();
  });
});

describe('native drag data', () => {
  function transfer(): DataTransfer {
    const data = new Map<string, string>();
    return {
      setData: (type: string, value: string) => void data.set(type, value),
      getData: (type: string) => data.get(type) ?? ''
    } as unknown as DataTransfer;
  }

  it('carries the ink under every ink type and reads the first catalogue id back', () => {
    const data = transfer();
    writeInkDragData(data, 'sky', 'task:t1');
    expect(data.getData('public.text')).toBe('sky');
    expect(data.getData('application/quorvel-source')).toBe('task:t1');
    expect(readDroppedInk(data)).toBe('sky');
  });

  it('falls back to the dragged ink when the drop carries no catalogue id', () => {
    const data = transfer();
    data.setData('text/plain', 'hello');
    window.__QUORVEL_ACTIVE_INK_PRIME__ = 'violet';
    expect(readDroppedInk(data)).toBe('violet');
    window.__QUORVEL_ACTIVE_INK_PRIME__ = null;
  });
});

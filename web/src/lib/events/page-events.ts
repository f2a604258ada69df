// The one map of the events the page's own features send one another (browser custom events on the
// window, or bubbling from the element they concern), with each event's payload, sender and
// receivers; `emit` and `on` are the only way the page sends or follows one. The events the shell
// sends the page are `shell/event.ts`'s, not these.
//
// Tests and developer tools may send these events from outside the page with any payload, so a
// receiver that reads a field checks it before use.

/** A point in the window, in CSS pixels. */
export interface InkPoint {
  x: number;
  y: number;
}

/** The ink drag as every participant sees it (the drag globals read together). */
export interface InkDragState {
  active: boolean;
  inkId: string | null;
  origin: string | null; // "palette", or "task:" and the task id
}

export interface InkHoverDetail {
  active: boolean;
  position: InkPoint;
  inkId: string | null;
}

export interface InkApplyDetail {
  inkId: string;
  source: string; // "pointer-global", "pointer-task" or "marketing-script"
  position: InkPoint;
  origin: string | null;
}

export interface InkAppliedDetail {
  taskId: string;
  inkId: string;
  source: string;
}

/** Note text dragged from the scribble pad towards the ink tray. */
export interface ScribbleDragPayload {
  text: string;
  lineIds: string[];
  smartDue: unknown;
}

/** "keyboard" for text of the pad's text area (the promote button included), "table" for cells. */
export type PromotionMethod = 'keyboard' | 'table';

export interface TaskPromotedDetail {
  taskId: string;
  method: PromotionMethod;
}

export interface ToastDetail {
  message: string;
}

export interface TelemetryDetail {
  event: string;
  params: Record<string, unknown> | undefined;
  /** Milliseconds since the epoch, taken when dispatched. */
  timestamp: number;
}

/** Every page event, by name, with its payload (`undefined`: the event carries none). */
export interface PageEvents {
  /** `showToast` (any feature) → the main page's toast area (`onToast`). */
  'quorvel-toast': ToastDetail;
  /** `trackTelemetry` → nothing in the page; observers of the window may listen. */
  quorvel_telemetry: TelemetryDetail;
  /** Demo scripts → the main page, which switches to that tab. */
  'quorvel:request-tab': { tab: 'tasks' | 'scribble' | 'calendar' };
  /** Demo scripts → the main page, which closes the settings panel. */
  'quorvel:close-settings': undefined;
  /** The settings panel's developer block → the main page's demo dispatch, which runs the script. */
  'quorvel:run-script': { script: string };
  /** The settings panel's developer block → the demo dispatch, which runs the hero demo. */
  'quorvel:start-hero-demo': undefined;
  /** The settings panel's developer block → the demo dispatch, which records the hero demo. */
  'quorvel:record-hero-demo': undefined;
  /** Demo scripts → the scribble store, which merges the pages left in local storage. */
  'quorvel:scribble-pages-refresh': undefined;
  /** Outside the page (developer tools) → the settings panel's developer block (metrics view on or off). */
  'quorvel:metrics-debug-change': { enabled?: boolean } | undefined;
  /** Every writer of the ink drag globals (`inks/ink-drag.ts`) → ink tray, task cards, main page. */
  'quorvel-drag-state': InkDragState;
  /** On the target element, bubbling: tray and card drags → task cards, the filter funnel. */
  'quorvel-hover-ink': InkHoverDetail;
  /** On the target element, bubbling: tray and card drags, demo scripts → task cards, the filter funnel. */
  'quorvel-apply-ink': InkApplyDetail;
  /** A task card after it stored an ink → the guided tour. */
  'quorvel:ink-applied': InkAppliedDetail;
  /** Scribble promotion → task cards (highlight), the guided tour. */
  'quorvel-task-promoted': TaskPromotedDetail;
  /** The scribble pad (through `inks/ink-drag.ts`) → the ink tray. */
  'quorvel-scribble-drag-start': ScribbleDragPayload;
  /** The scribble pad (through `inks/ink-drag.ts`) → the ink tray. */
  'quorvel-scribble-drag-end': { active: false };
  /** The ink tray after note text became a task → the scribble pad's lines. */
  'quorvel-scribble-promoted': { lineIds: string[] };
}

export type PageEventName = keyof PageEvents;

/** The arguments after the name: the payload (none for an event without one), then the target. */
type EmitArgs<K extends PageEventName> = PageEvents[K] extends undefined
  ? [detail?: undefined, target?: EventTarget]
  : [detail: PageEvents[K], target?: EventTarget];

/**
 * Sends a page event on the window, or on `target` (bubbling up from it) for the events that
 * concern one element. Outside a window it does nothing.
 */
export function emit<K extends PageEventName>(name: K, ...[detail, target]: EmitArgs<K>): void {
  if (typeof window === 'undefined') return;
  (target ?? window).dispatchEvent(new CustomEvent(name, { detail, bubbles: true }));
}

/**
 * Follows a page event on the window, or on `target`; the handler gets the payload and the event
 * (to stop it bubbling further). Gives the function that stops following; outside a window it
 * follows nothing.
 */
export function on<K extends PageEventName>(
  name: K,
  handler: (detail: PageEvents[K], event: CustomEvent<PageEvents[K]>) => void,
  target?: EventTarget
): () => void {
  if (typeof window === 'undefined') return () => {};
  const where = target ?? window;
  const listener = (event: Event) => {
    const custom = event as CustomEvent<PageEvents[K]>;
    handler(custom.detail, custom);
  };
  where.addEventListener(name, listener);
  return () => where.removeEventListener(name, listener);
}

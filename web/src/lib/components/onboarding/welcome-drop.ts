// The welcome card's ink drop. Its CSS animation says how it moves (it travels, pauses, travels on
// while fading, every 2.6 s); this action reads the drop's places from that animation, stops it,
// and shows a few of them from a timer: a frame each time the drop has moved a step along its way.
//
// The app's view is painted in software, where every frame costs the page and the shell a few
// milliseconds of processor time however little it changes, and a running CSS animation (or one
// stepped through its current time) keeps the engine drawing at its full frame rate, through the
// pause too. Here a frame is drawn only where the drop visibly moves within the picture, and none
// while the page is hidden or something in the page covers the picture.

/** The animation's cycle, ms. */
const CYCLE_MS = 2600;
/** How finely the animation is read to choose the frames, ms. */
const SAMPLE_MS = 20;
/** A frame is drawn once the drop has moved this far (px) or faded this much since the last one… */
const STEP_PX = 24;
const STEP_FADE = 0.2;
/** …or, moving slowly, once this long has passed and it has visibly changed at all. */
const SLOW_MS = 250;
const LEAST_MOVE_PX = 2;
const LEAST_FADE = 0.05;
/** While the picture is covered in the page, how often it is looked at again. */
const COVERED_CHECK_MS = 1000;

interface DropFrame {
  at: number; // ms into the cycle
  transform: string;
  opacity: string;
}

interface Place {
  at: number;
  x: number;
  y: number;
  opacity: number;
  inside: boolean; // some of the drop lies within the picture
}

/**
 * Which places of the drop are drawn as frames, in order from the first: a new frame once the drop
 * has moved or faded a step, or has visibly changed a while after the last; past the picture's
 * edge only the first place (which takes the drop out of sight).
 */
function chooseFrames(places: readonly Place[]): Place[] {
  const chosen: Place[] = [];
  for (const place of places) {
    const last = chosen.at(-1);
    if (last === undefined) {
      chosen.push(place);
      continue;
    }
    if (!place.inside && !last.inside) continue;
    const moved = Math.hypot(place.x - last.x, place.y - last.y);
    const faded = Math.abs(place.opacity - last.opacity);
    const step = moved >= STEP_PX || faded >= STEP_FADE || place.inside !== last.inside;
    const drift = place.at - last.at >= SLOW_MS && (moved >= LEAST_MOVE_PX || faded >= LEAST_FADE);
    if (step || drift) chosen.push(place);
  }
  return chosen;
}

/** The drop's frames, read from its (paused) animation at every SAMPLE_MS of a cycle. */
function planFrames(drop: HTMLElement, picture: HTMLElement, animation: Animation): DropFrame[] {
  const styles = new Map<number, { transform: string; opacity: string }>();
  const places: Place[] = [];
  const box = picture.getBoundingClientRect();
  for (let at = 0; at < CYCLE_MS; at += SAMPLE_MS) {
    animation.currentTime = at;
    const style = getComputedStyle(drop);
    const matrix = new DOMMatrixReadOnly(style.transform === 'none' ? undefined : style.transform);
    const rect = drop.getBoundingClientRect();
    const inside = rect.right > box.left && rect.left < box.right && rect.bottom > box.top && rect.top < box.bottom;
    styles.set(at, { transform: style.transform, opacity: style.opacity });
    places.push({ at, x: matrix.m41, y: matrix.m42, opacity: Number(style.opacity), inside });
  }
  return chooseFrames(places).map((place) => ({ at: place.at, ...styles.get(place.at)! }));
}

/**
 * A Svelte action on the drop, a child of the picture: shows its CSS animation a few frames a
 * second for as long as the picture can be seen. A drop without an animation (reduced motion)
 * stands still.
 */
export function inkDrop(drop: HTMLElement) {
  const animation = drop.getAnimations()[0];
  if (!animation) return {};
  const picture = drop.parentElement ?? drop;
  let frames: DropFrame[] = [];
  /** Reads the frames (again: the picture's width decides where the drop leaves it). */
  function plan(): void {
    animation.pause();
    frames = planFrames(drop, picture, animation);
    animation.cancel();
  }
  plan();
  const started = performance.now();
  let shown: DropFrame | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let resized = false;

  /** Something of the page lies over the middle of the picture, or the card is scrolled past it. */
  function covered(): boolean {
    const box = picture.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit === null || !picture.contains(hit);
  }

  function tick(): void {
    timer = undefined;
    if (document.hidden) return; // started again when the page is shown
    if (covered()) {
      timer = setTimeout(tick, COVERED_CHECK_MS);
      return;
    }
    if (resized) {
      resized = false;
      plan();
      shown = null;
    }
    const now = (performance.now() - started) % CYCLE_MS;
    let index = frames.length - 1;
    while (frames[index].at > now) index -= 1;
    if (frames[index] !== shown) {
      shown = frames[index];
      drop.style.transform = shown.transform;
      drop.style.opacity = shown.opacity;
    }
    timer = setTimeout(tick, (index + 1 < frames.length ? frames[index + 1].at : CYCLE_MS) - now);
  }

  function resume(): void {
    if (timer === undefined) tick();
  }

  const onResize = () => (resized = true);
  document.addEventListener('visibilitychange', resume);
  window.addEventListener('resize', onResize);
  resume();
  return {
    destroy(): void {
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', resume);
      window.removeEventListener('resize', onResize);
    }
  };
}

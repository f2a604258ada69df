// The notes pad draws thousands of blocks under its text area, and a keystroke changes one. The
// blocks are grouped in chunks the browser skips while they are off screen (no layout, paint or
// hit-testing inside), each taking the size it had when last laid out. That size must be exact, or
// everything below would drift off its twin in the text area: a chunk whose blocks changed, or that
// was made anew, is laid out in full ("fresh") until a frame has drawn it, so the size the browser
// remembers is its real one; the pad marks every chunk fresh when the width or the type changes.

export const CHUNK_CLASS = 'md-preview__chunk';
export const FRESH_ATTRIBUTE = 'data-fresh';
/** Blocks a chunk is built with; one grows to twice this before it is split. */
export const CHUNK_BLOCKS = 64;

let marked = new Set<Element>(); // marked since the last frame began
let drawn = new Set<Element>(); // marked before the last frame: laid out and sized by it
let frame = 0;

function nextFrame(): void {
  frame = 0;
  for (const chunk of drawn) chunk.removeAttribute(FRESH_ATTRIBUTE);
  drawn = marked;
  marked = new Set();
  if (drawn.size > 0) frame = requestAnimationFrame(nextFrame);
}

/** Lays the chunks out in full until the next frame has drawn them (where frames run). */
export function markFresh(chunks: Iterable<Element>): void {
  for (const chunk of chunks) {
    chunk.setAttribute(FRESH_ATTRIBUTE, '');
    drawn.delete(chunk);
    marked.add(chunk);
  }
  if (!frame && marked.size > 0 && typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(nextFrame);
}

/** Every chunk under `root` fresh: after a change of width or type, the sizes remembered are stale. */
export function markAllFresh(root: ParentNode): void {
  markFresh(root.querySelectorAll(`.${CHUNK_CLASS}`));
}

// The ghost face gives `*`, `=` and the backtick no width in the scribble editor (their glyphs are
// drawn, but take no room), so the marks of emphasis, hidden in the rendered layer, cost no room in
// the text area either. Loading it ahead keeps the editor from reflowing when it first uses it.

export const GHOST_FONT_FAMILY = 'QuorvelMarkdownGhost';
export const GHOST_FONT_SAMPLE = '***===```';

/** Asks the document's font set to load the ghost face; a failure only leaves it to load later. */
export async function preloadGhostFont(fonts: FontFaceSet | undefined = globalThis.document?.fonts): Promise<void> {
  if (!fonts) return;
  try {
    await fonts.load(`16px "${GHOST_FONT_FAMILY}"`, GHOST_FONT_SAMPLE);
  } catch (error) {
    console.warn('[layout] Failed to preload the markdown ghost font:', error);
  }
}

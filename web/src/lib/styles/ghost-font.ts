// The ghost face hides the markdown marks `*`, `=` and the backtick in the scribble editor by
// giving them no width. Loading it ahead keeps the editor from reflowing when it first uses it.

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

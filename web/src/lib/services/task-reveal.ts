// Finding a task's card from elsewhere in the page (a search result, a reminder): the task list
// draws only the cards near the visible part, so the card is first scrolled into the drawn span,
// then brought to the centre and focused. The list registers how it reveals a card while shown.

type Revealer = (id: string) => Promise<HTMLElement | null>;

let revealer: Revealer | null = null;

/** Called by the task list on mount; gives the function that unregisters it. */
export function registerTaskRevealer(next: Revealer): () => void {
  revealer = next;
  return () => {
    if (revealer === next) revealer = null;
  };
}

/**
 * Scrolls the card of `id` to the centre (smoothly) and focuses it. False when no card of the
 * task is shown (the list is not on screen, or the ink filter hides the task).
 */
export async function revealTaskCard(id: string): Promise<boolean> {
  const card = revealer ? await revealer(id) : null;
  if (!card) return false;
  card.scrollIntoView({ block: 'center', behavior: 'smooth' });
  card.focus({ preventScroll: true });
  return true;
}

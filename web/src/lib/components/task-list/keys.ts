// Keyboard helpers shared by the task list and the main page: whether a key press happened while
// the user was typing somewhere (then page shortcuts stay out of the way), and the N shortcut.

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'range', 'color', 'file']);

/** True when the element takes typing or activation keys itself: text fields, text areas, selects, buttons, editable content. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const element = target as HTMLElement;
  const tag = element.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'BUTTON') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has(((element as HTMLInputElement).type || 'text').toLowerCase());
  return element.isContentEditable === true || element.closest('[contenteditable="true"]') !== null;
}

type KeyLike = Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey' | 'altKey' | 'target'>;

/** N or n with no Cmd, Ctrl or Option held, pressed outside any typing target. */
export function isCreateTaskKey(event: KeyLike): boolean {
  if (event.key !== 'n' && event.key !== 'N') return false;
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  return !isTypingTarget(event.target);
}

/** "Cmd" is the Command key where the platform's name says mac, the Control key elsewhere. */
export function isCommandPressed(event: Pick<KeyboardEvent, 'metaKey' | 'ctrlKey'>, platform: string): boolean {
  return /mac/i.test(platform) ? event.metaKey : event.ctrlKey;
}

// Keyboard helpers shared by the task list and the main page: whether a key press happened while
// the user was typing somewhere (then page shortcuts stay out of the way), and the N and T shortcuts.

import { isMacPlatform } from '$lib/utils/platform-keys';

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

/** The letter (either case) with no Cmd, Ctrl or Option held, pressed outside any typing target. */
function isPlainLetter(event: KeyLike, letter: string): boolean {
  if (event.key.toLowerCase() !== letter) return false;
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  return !isTypingTarget(event.target);
}

/** N: the task list's key for a new task (the composer takes the focus). */
export const isCreateTaskKey = (event: KeyLike): boolean => isPlainLetter(event, 'n');

/** T: the page's key that focuses the task composer, from any tab. */
export const isFocusComposerKey = (event: KeyLike): boolean => isPlainLetter(event, 't');

/** "Cmd" is the Command key where the platform's name says mac, the Control key elsewhere. */
export function isCommandPressed(event: Pick<KeyboardEvent, 'metaKey' | 'ctrlKey'>, platform: string): boolean {
  return isMacPlatform(platform) ? event.metaKey : event.ctrlKey;
}

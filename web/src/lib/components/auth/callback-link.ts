// The deep link the browser's callback page hands to the desktop app: the app's callback address
// followed by the page address's query and fragment, unchanged.

export const DEEP_LINK_DELAY_MS = 400;
export const COPIED_MS = 1400;

export function deepLinkFor(location: { search: string; hash: string }, scheme = 'quorvel'): string {
  return `${scheme}://auth/callback${location.search}${location.hash}`;
}

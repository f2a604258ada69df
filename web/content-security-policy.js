// The page's Content-Security-Policy, built when the page is built. Scripts, styles, fonts and
// images come from the page's own origin only; the two inline blocks of app.html (the theme boot
// script and the first-frame style) are allowed by their hashes, computed here from app.html so
// that an edit of either can never silently switch it off; SvelteKit adds the hash of its own
// inline start-up script. Connections go to the page's own origin and, when the page is built
// with a hosted backend (PUBLIC_SUPABASE_URL), to that backend's host over https and wss; a test
// build (`--mode test`) also to a local test backend on a loopback port.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

/** The base64 SHA-256 source expressions of every inline `tag` element in `html`. */
export function inlineHashes(html, tag) {
  const pattern = new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g');
  return [...html.matchAll(pattern)].map(
    ([, body]) => `sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}`
  );
}

/** The origins a page built with `backendUrl` may connect to: none without a backend. */
export function backendSources(backendUrl) {
  if (!backendUrl) return [];
  const url = new URL(backendUrl);
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`backend URL must be http(s): ${backendUrl}`);
  const socket = url.protocol === 'https:' ? 'wss:' : 'ws:';
  return [url.origin, `${socket}//${url.host}`];
}

/**
 * What a test build may reach besides: a local test backend on any port of `localhost` (tests name
 * it so; other loopback addresses stay refused, as in a release build).
 */
export const TEST_BACKEND_SOURCES = ['http://localhost:*', 'ws://localhost:*'];

/** SvelteKit's `kit.csp` for the page template at `templatePath`. */
export function contentSecurityPolicy(templatePath, backendUrl, testBuild = false) {
  const template = readFileSync(templatePath, 'utf8');
  return {
    mode: 'hash',
    directives: {
      'default-src': ['none'],
      'script-src': ['self', ...inlineHashes(template, 'script')],
      'style-src': ['self', ...inlineHashes(template, 'style')],
      'font-src': ['self'],
      // The task list's drag uses an inline transparent GIF as its drag image.
      'img-src': ['self', 'data:'],
      'connect-src': ['self', ...backendSources(backendUrl), ...(testBuild ? TEST_BACKEND_SOURCES : [])],
      'object-src': ['none'],
      'base-uri': ['none'],
      'form-action': ['none']
    }
  };
}

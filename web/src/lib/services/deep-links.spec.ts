import { describe, expect, it } from 'vitest';
import { urlsInPayload } from './deep-links';

describe('the links a deep-link event carries', () => {
  it.each([
    ['a text', 'quorvel://auth/callback?code=1', ['quorvel://auth/callback?code=1']],
    ['a JSON list', '["quorvel://a/1","not a url","quorvel://a/2"]', ['quorvel://a/1', 'quorvel://a/2']],
    ['a list of objects', [{ href: 'quorvel://a/1' }, { url: 'quorvel://a/2' }, { other: 1 }], ['quorvel://a/1', 'quorvel://a/2']],
    ['an object with urls', { urls: ['quorvel://a/1'] }, ['quorvel://a/1']],
    ['nothing', null, []]
  ])('reads the URLs of %s', (_name, payload, urls) => {
    expect(urlsInPayload(payload).map(String)).toEqual(urls);
  });
});

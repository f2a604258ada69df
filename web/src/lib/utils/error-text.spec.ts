import { describe, expect, it } from 'vitest';
import { errorMessage, errorText } from './error-text';

describe('the text of a thrown value', () => {
  it.each<[string, unknown, string, string]>([
    ['an Error', new Error('disk full'), 'disk full', 'disk full'],
    ['a native command’s plain-text rejection', 'Task "x" not found', 'Task "x" not found', 'Task "x" not found'],
    ['a backend error object', { code: '23505', message: undefined }, '', '{"code":"23505"}'],
    ['an Error that says nothing but its fields', Object.assign(new Error(''), { status: 404 }), '', '{"status":404}'],
    ['an empty text', '', '', ''],
    ['nothing', undefined, '', ''],
    ['null', null, '', '']
  ])('%s', (_name, error, message, text) => {
    expect(errorMessage(error)).toBe(message);
    expect(errorText(error)).toBe(text);
  });

  it('falls back to the plain text of a value JSON cannot write', () => {
    const looped: Record<string, unknown> = {};
    looped.self = looped;
    expect(errorText(looped)).toBe('[object Object]');
  });
});

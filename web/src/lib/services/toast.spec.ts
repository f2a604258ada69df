// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { onToast, showToast } from './toast';

describe('toast bus', () => {
  it('hands each message to every subscriber until it unsubscribes', () => {
    const first: string[] = [];
    const second: string[] = [];
    const stopFirst = onToast((message) => first.push(message));
    const stopSecond = onToast((message) => second.push(message));
    showToast('Task added');
    stopFirst();
    showToast('Could not add task. Please try again.');
    stopSecond();
    showToast('unheard');
    expect(first).toEqual(['Task added']);
    expect(second).toEqual(['Task added', 'Could not add task. Please try again.']);
  });

  it.each([
    { name: 'an empty message', detail: { message: '' } },
    { name: 'no message', detail: {} },
    { name: 'no detail', detail: null },
    { name: 'a message that is not text', detail: { message: 42 } }
  ])('ignores an event with $name (sent from outside the page)', ({ detail }) => {
    const heard: string[] = [];
    const stop = onToast((message) => heard.push(message));
    window.dispatchEvent(new CustomEvent('quorvel-toast', { detail }));
    stop();
    expect(heard).toEqual([]);
  });
});

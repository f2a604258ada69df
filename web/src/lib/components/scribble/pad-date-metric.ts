// The date-phrase metric: once per page, when the page holds dated phrases, counted once typing
// has rested.

import { findDateMatches } from '$lib/dates/date-phrases';
import { logMetricEvent } from '$lib/services/metrics';

const REST_MS = 400;

export class DatePhraseMetric {
  readonly #detected = new Set<string>();

  /** Checks the page's text after the rest; gives the cancel for a text that changed meanwhile. */
  check(pageId: string | undefined, text: string): (() => void) | undefined {
    if (!pageId || this.#detected.has(pageId)) return undefined;
    const timer = setTimeout(() => {
      const count = findDateMatches(text, new Date()).filter((match) => match.isoDate).length;
      if (count === 0 || this.#detected.has(pageId)) return;
      this.#detected.add(pageId);
      void logMetricEvent('smart_scribble_detected', { pageId, matchCount: count }).catch(() => {});
    }, REST_MS);
    return () => clearTimeout(timer);
  }
}

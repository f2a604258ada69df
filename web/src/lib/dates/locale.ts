// The one place the page asks for the user's locale and builds date formatters. The web view may
// report a system locale that is no language tag at all ("C" under LANG=C, "en_US.UTF-8" on some
// set-ups), which Intl refuses with a RangeError; such a locale falls back to the runtime's
// default, so formatting never throws.

const formatters = new Map<string, Intl.DateTimeFormat>();
const checked = new Map<string, string | undefined>();

/** The locale as a valid tag, or undefined (the runtime's default) when it is missing or invalid. */
export function safeLocale(locale: string | null | undefined): string | undefined {
  if (!locale) return undefined;
  if (checked.has(locale)) return checked.get(locale);
  let tag: string | undefined;
  try {
    tag = Intl.getCanonicalLocales(locale)[0];
    // A canonical tag may still be unusable to the formatter; ask it once.
    new Intl.DateTimeFormat(tag);
  } catch {
    tag = undefined;
  }
  checked.set(locale, tag);
  return tag;
}

/** The user's locale as the browser reports it, made safe for Intl. */
export function userLocale(): string | undefined {
  return safeLocale(typeof navigator === 'undefined' ? undefined : navigator.language);
}

const JANUARY = new Date(2026, 0, 1);
const JULY = new Date(2026, 6, 1);

/**
 * A formatter fixes the machine's time zone when it is made, and the zone can change while the page
 * runs (a laptop that travels); the offsets in winter and summer stand for the zone in the key.
 */
function zoneKey(): string {
  return `${JANUARY.getTimezoneOffset()}/${JULY.getTimezoneOffset()}`;
}

/** A cached formatter for the options, in the given locale or else the user's. */
export function dateFormatter(options: Intl.DateTimeFormatOptions, locale?: string): Intl.DateTimeFormat {
  const tag = locale === undefined ? userLocale() : safeLocale(locale);
  const key = `${tag ?? ''}|${zoneKey()}|${JSON.stringify(options)}`;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(tag, options);
    formatters.set(key, found);
  }
  return found;
}

/** Formats a date with the options, in the given locale or else the user's. */
export function formatDate(date: Date, options: Intl.DateTimeFormatOptions, locale?: string): string {
  return dateFormatter(options, locale).format(date);
}

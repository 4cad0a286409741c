import type { Locale } from '../../i18n/locale';

// One formatter a language: making one costs the web view about a millisecond, and the
// first of a run several more, for each entry of the start screen.
const formats = new Map<Locale, Intl.DateTimeFormat>();

function formatFor(locale: Locale): Intl.DateTimeFormat {
  let format = formats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { dateStyle: 'short', timeStyle: 'short' });
    formats.set(locale, format);
  }
  return format;
}

/** A recent project's last opening as a local date and time, or the stored text when it is no date. */
export function lastOpenedText(lastOpenedAt: string, locale: Locale): string {
  const date = new Date(lastOpenedAt);
  if (typeof lastOpenedAt !== 'string' || Number.isNaN(date.getTime())) return String(lastOpenedAt);
  return formatFor(locale).format(date);
}

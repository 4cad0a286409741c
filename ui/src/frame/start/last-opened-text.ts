import type { Locale } from '../../i18n/locale';

/** A recent project's last opening as a local date and time, or the stored text when it is no date. */
export function lastOpenedText(lastOpenedAt: string, locale: Locale): string {
  const date = new Date(lastOpenedAt);
  if (typeof lastOpenedAt !== 'string' || Number.isNaN(date.getTime())) return String(lastOpenedAt);
  return date.toLocaleString(locale, { dateStyle: 'short', timeStyle: 'short' });
}

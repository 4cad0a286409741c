let format: Intl.NumberFormat | null = null;

/**
 * A cue time as its field shows it: one decimal, with the web view's own decimal separator, in
 * Latin digits whatever the locale: a field showing digits of its own could not read itself
 * back, and a step or a commit stored 0.
 */
export function formatTimeField(seconds: number): string {
  format ??= new Intl.NumberFormat(undefined, {
    numberingSystem: 'latn',
    minimumFractionDigits: 1,
    maximumFractionDigits: 1,
    useGrouping: false,
  });
  // Never "-0,0".
  return format.format(seconds === 0 ? 0 : seconds);
}

/**
 * The number typed into a time field, a comma read as the decimal point whatever the
 * locale (nobody groups the thousands of seconds); NaN when empty or not a number.
 */
export function parseTimeField(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? NaN : Number(trimmed.replace(',', '.'));
}

/** The field's text one step of 0.1 s up or down, as a number field's arrow keys do, never below 0. */
export function stepTimeField(text: string, direction: 1 | -1): string {
  const value = parseTimeField(text);
  const from = Number.isFinite(value) ? value : 0;
  return formatTimeField(Math.max(0, Math.round(from * 10 + direction) / 10));
}

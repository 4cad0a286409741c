import { describe, expect, inject, it } from 'vitest';
import { formatBytes } from './format-bytes';

declare module 'vitest' {
  export interface ProvidedContext {
    defaultLocale: string;
  }
}

const KB = 1024;

// value, text in an English default locale, text in a Brazilian Portuguese one
const CASES: [number, string, string][] = [
  [0, '0 B', '0 B'],
  [1, '1 B', '1 B'],
  [1023, '1,023 B', '1.023 B'],
  [1024, '1.0 KB', '1,0 KB'],
  [1536, '1.5 KB', '1,5 KB'],
  [KB ** 2, '1.0 MB', '1,0 MB'],
  [1.25 * KB ** 3, '1.3 GB', '1,3 GB'],
  [KB ** 4, '1.0 TB', '1,0 TB'],
  [KB ** 5, '1,024.0 TB', '1.024,0 TB'],
  [-1, '--', '--'],
  [Number.POSITIVE_INFINITY, '--', '--'],
  [Number.NaN, '--', '--'],
];

describe(`formatBytes in the web view's default locale (${inject('defaultLocale')})`, () => {
  const locale = inject('defaultLocale');
  const column = locale.startsWith('pt') ? 2 : 1;

  it('runs where that locale is really the default of Intl', () => {
    expect(new Intl.NumberFormat().resolvedOptions().locale).toBe(locale);
    expect(navigator.language).toBe(locale);
  });

  it.each(CASES)('%s bytes', (...row) => {
    expect(formatBytes(row[0])).toBe(row[column]);
  });
});

import { DEFAULT_FADE_MS } from '../../model/default-fade';

/** The fade field's committed text as the number the controller takes: the default for empty, zero or not a number. */
export function fadeFieldValue(text: string): number {
  const value = text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) && value !== 0 ? value : DEFAULT_FADE_MS;
}

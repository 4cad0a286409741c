import type { Locale } from './locale';

/** The stored choice's key, after the preference prefix of the run-time kind. */
export const LOCALE_STORAGE_KEY = 'orvaneDesk.locale.v1';

let storageKey = LOCALE_STORAGE_KEY;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Reaching local storage itself can throw where it is refused.
    return null;
  }
}

function systemLanguage(): string | null {
  try {
    return globalThis.navigator?.language || null;
  } catch {
    return null;
  }
}

/**
 * The stored choice when it is exactly one of ours, else the system language: any Portuguese
 * tag gives Brazilian Portuguese, anything else (or nothing) English.
 */
export function readStoredLocale(): Locale {
  let stored: string | null = null;
  try {
    stored = storage()?.getItem(storageKey) ?? null;
  } catch {
    stored = null;
  }
  if (stored === 'pt-BR' || stored === 'en') return stored;
  return systemLanguage()?.toLowerCase().startsWith('pt') ? 'pt-BR' : 'en';
}

// Read once when the lookup loads; the bootstrap reads it again under its final key.
let locale = $state<Locale>(readStoredLocale());

/** The observable current language: a reader is refreshed when it changes. */
export function currentLocale(): Locale {
  return locale;
}

/** Switches every text at once, then remembers the choice; a refused write changes nothing else. */
export function setLocale(next: Locale): void {
  locale = next;
  try {
    storage()?.setItem(storageKey, next);
  } catch {
    // The choice then holds for this run only.
  }
}

/** Moves the stored choice under the run-time kind's prefix and reads it from there. */
export function setLocaleStoragePrefix(prefix: string): void {
  storageKey = `${prefix}${LOCALE_STORAGE_KEY}`;
  locale = readStoredLocale();
}

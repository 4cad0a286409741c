import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  LOCALE_STORAGE_KEY,
  currentLocale,
  readStoredLocale,
  setLocale,
  setLocaleStoragePrefix,
} from './locale-store.svelte';

const DEMO = 'orvane.demo.';

/** A local storage that holds `backing` but refuses reads, writes or both. */
function refusingStorage(backing: Record<string, string>, refuse: { read?: boolean; write?: boolean }) {
  vi.stubGlobal('localStorage', {
    getItem(key: string) {
      if (refuse.read) throw new DOMException('refused', 'SecurityError');
      return backing[key] ?? null;
    },
    setItem(key: string, value: string) {
      if (refuse.write) throw new DOMException('full', 'QuotaExceededError');
      backing[key] = value;
    },
  });
}

function systemLanguage(tag: string | undefined) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag as string);
}

beforeEach(() => {
  localStorage.clear();
  setLocaleStoragePrefix('');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('the language a run starts in', () => {
  it.each<[string, string | null, string | undefined, string]>([
    ['a stored English on a Portuguese system', 'en', 'pt-BR', 'en'],
    ['a stored Portuguese on an English system', 'pt-BR', 'en-US', 'pt-BR'],
    ['a stored value in another letter case is ignored', 'EN', 'pt-BR', 'pt-BR'],
    ['a stored bare language is ignored', 'pt', 'en-GB', 'en'],
    ['a stored value with blanks is ignored', ' en', 'pt-BR', 'pt-BR'],
    ['nothing stored, Portuguese of Portugal', null, 'pt-PT', 'pt-BR'],
    ['nothing stored, an upper-case tag', null, 'PT', 'pt-BR'],
    ['nothing stored, Spanish', null, 'es-ES', 'en'],
    ['nothing stored, no system language', null, undefined, 'en'],
    ['nothing stored, an empty system language', null, '', 'en'],
  ])('%s', (_, stored, tag, expected) => {
    if (stored !== null) localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    systemLanguage(tag);
    expect(readStoredLocale()).toBe(expected);
  });

  it('follows the system language when local storage cannot be read', () => {
    refusingStorage({ [LOCALE_STORAGE_KEY]: 'en' }, { read: true });
    systemLanguage('pt-BR');
    expect(readStoredLocale()).toBe('pt-BR');
    systemLanguage('de');
    expect(readStoredLocale()).toBe('en');
  });

  it('is read under the unprefixed key when the lookup loads', async () => {
    localStorage.setItem(LOCALE_STORAGE_KEY, 'en');
    localStorage.setItem(DEMO + LOCALE_STORAGE_KEY, 'pt-BR');
    vi.resetModules();
    const fresh = await import('./locale-store.svelte');
    expect(fresh.currentLocale()).toBe('en');
  });
});

describe('choosing a language', () => {
  it('switches at once and stores exactly the language', () => {
    setLocale('en');
    expect(currentLocale()).toBe('en');
    expect(localStorage.getItem('orvaneDesk.locale.v1')).toBe('en');
    setLocale('pt-BR');
    expect(localStorage.getItem('orvaneDesk.locale.v1')).toBe('pt-BR');
  });

  it('switches all the same when storage refuses the write; the next start follows what was there', () => {
    const stored = { [LOCALE_STORAGE_KEY]: 'pt-BR' };
    refusingStorage(stored, { write: true });
    systemLanguage('en-US');
    expect(() => setLocale('en')).not.toThrow();
    expect(currentLocale()).toBe('en');
    expect(stored[LOCALE_STORAGE_KEY]).toBe('pt-BR');
    expect(readStoredLocale()).toBe('pt-BR');
  });

  it('falls back to the system language when storage cannot even be reached', () => {
    vi.stubGlobal('localStorage', undefined);
    systemLanguage('pt-BR');
    expect(() => setLocale('en')).not.toThrow();
    expect(currentLocale()).toBe('en');
    expect(readStoredLocale()).toBe('pt-BR');
  });

  it('keeps the web demo\'s choice under its own prefix', () => {
    localStorage.setItem(LOCALE_STORAGE_KEY, 'en');
    systemLanguage('pt-BR');
    setLocaleStoragePrefix(DEMO);
    // The desktop's choice plays no part once the prefix is set.
    expect(currentLocale()).toBe('pt-BR');
    setLocale('en');
    expect(localStorage.getItem('orvane.demo.orvaneDesk.locale.v1')).toBe('en');
    localStorage.setItem(LOCALE_STORAGE_KEY, 'pt-BR');
    setLocaleStoragePrefix(DEMO);
    expect(currentLocale()).toBe('en');
  });

  it('re-reads the language when the prefix is set', () => {
    localStorage.setItem(LOCALE_STORAGE_KEY, 'en');
    setLocaleStoragePrefix('');
    expect(currentLocale()).toBe('en');
    localStorage.removeItem(LOCALE_STORAGE_KEY);
    systemLanguage('pt-BR');
    setLocaleStoragePrefix('');
    expect(currentLocale()).toBe('pt-BR');
  });
});

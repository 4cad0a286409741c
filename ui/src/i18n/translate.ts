import { currentLocale } from './locale-store.svelte';
import type { TranslationKey } from './pt-br-table';
import { TRANSLATIONS } from './translations';

export type TranslateParams = Record<string, string | number>;

function lookUp(table: Readonly<Record<string, string>>, key: string): string | undefined {
  // Own keys only: a key such as "constructor" must not find Object's members.
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/**
 * The text for a key in the current language, else in Brazilian Portuguese, else the key
 * itself. Each param in turn replaces every `{name}` of it, so a value may carry a
 * placeholder that a later param fills; placeholders without a param stay as written.
 */
export function translate(key: TranslationKey | (string & {}), params?: TranslateParams): string {
  let text = lookUp(TRANSLATIONS[currentLocale()], key) ?? lookUp(TRANSLATIONS['pt-BR'], key) ?? key;
  if (!params) return text;
  for (const [name, value] of Object.entries(params)) {
    text = text.split(`{${name}}`).join(String(value));
  }
  return text;
}

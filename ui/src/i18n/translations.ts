import { EN } from './en-table';
import type { Locale } from './locale';
import { PT_BR, type TranslationKey } from './pt-br-table';

export type TranslationTable = Readonly<Record<TranslationKey, string>>;

/** Every language-dependent text of the interface, by language. */
export const TRANSLATIONS: Readonly<Record<Locale, TranslationTable>> = Object.freeze({
  'pt-BR': Object.freeze({ ...PT_BR }),
  en: Object.freeze({ ...EN }),
});

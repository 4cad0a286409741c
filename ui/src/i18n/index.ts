export { describeError } from './describe-error';
export { EN } from './en-table';
export { errorKey } from './error-key';
export { LOCALES, type Locale } from './locale';
export {
  LOCALE_STORAGE_KEY,
  currentLocale,
  readStoredLocale,
  setLocale,
  setLocaleStoragePrefix,
} from './locale-store.svelte';
export { PT_BR, type TranslationKey } from './pt-br-table';
export { translate, type TranslateParams } from './translate';
export { TRANSLATIONS, type TranslationTable } from './translations';

import type { TranslationKey } from '../i18n/pt-br-table';
import type { SubscribeErrorCode } from './subscribe-result';

/** The text of each sign-up code; a time-out reads like any other network failure. */
export const NEWSLETTER_ERROR_KEYS: Readonly<Record<SubscribeErrorCode, TranslationKey>> = {
  invalid_email: 'news.error.invalid_email',
  rate_limited: 'news.error.rate_limited',
  unavailable: 'news.error.unavailable',
  network: 'news.error.network',
  timeout: 'news.error.network',
};

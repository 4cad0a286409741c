/** The language a sign-up is made in: Brazilian Portuguese, or English for every other. */
export type NewsletterLocale = 'pt-BR' | 'en';

/** Why a sign-up did not go through. */
export type SubscribeErrorCode = 'invalid_email' | 'rate_limited' | 'unavailable' | 'timeout' | 'network';

export type SubscribeResult = { ok: true } | { ok: false; code: SubscribeErrorCode };

/** The sign-up request's JSON body; the keys stand in this order on the wire. */
export interface SubscribeRequest {
  apiVersion: number;
  email: string;
  locale: NewsletterLocale;
  source: 'app';
}

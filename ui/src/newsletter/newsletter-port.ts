import type { NewsletterLocale, SubscribeResult } from './subscribe-result';

/** What the newsletter controller needs of a sign-up service. Never rejects. */
export interface NewsletterPort {
  subscribe(email: string, locale: NewsletterLocale): Promise<SubscribeResult>;
}

export { NewsletterClient, NEWSLETTER_API_VERSION, NEWSLETTER_SUBSCRIBE_PATH, type NewsletterClientOptions } from './newsletter-client';
export { NewsletterController, NEWSLETTER_EMAIL_PATTERN, NEWSLETTER_INVITE_DELAY_MS } from './newsletter-controller.svelte';
export { NEWSLETTER_ERROR_KEYS } from './newsletter-error-keys';
export { NewsletterFormState } from './newsletter-form-state.svelte';
export { NewsletterInvite, type NewsletterInviteHost, type NewsletterInviteOptions } from './newsletter-invite';
export type { NewsletterPort } from './newsletter-port';
export { NewsletterPreference, NEWSLETTER_PREFERENCE_KEY, type NewsletterChoice } from './newsletter-preference';
export { default as NewsletterSection } from './NewsletterSection.svelte';
export type { NewsletterLocale, SubscribeErrorCode, SubscribeRequest, SubscribeResult } from './subscribe-result';

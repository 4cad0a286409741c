import type { NewsletterPort } from './newsletter-port';
import type { NewsletterPreference } from './newsletter-preference';
import type { NewsletterLocale, SubscribeErrorCode } from './subscribe-result';

/** From the first start to the start at which the invite is due: three days. */
export const NEWSLETTER_INVITE_DELAY_MS = 259_200_000;

/** Something, an at sign, something, a dot, something; no white space and no second at sign. */
export const NEWSLETTER_EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const MAX_EMAIL_LENGTH = 254;

/** The sign-up's state for the screens: a request running, subscribed, the last error, the invite. */
export class NewsletterController {
  readonly port: NewsletterPort;
  readonly preference: NewsletterPreference;
  readonly locale: () => NewsletterLocale;
  readonly now: () => number;

  submitting = $state(false);
  subscribed = $state(false);
  lastError = $state<SubscribeErrorCode | null>(null);
  invitePending = $state(false);

  constructor(port: NewsletterPort, preference: NewsletterPreference, locale: () => NewsletterLocale, now: () => number = Date.now) {
    this.port = port;
    this.preference = preference;
    this.locale = locale;
    this.now = now;
  }

  /** Decided once per start: a run that spans the three days does not bring the invite. */
  init(): void {
    const choice = this.preference.choice();
    this.subscribed = choice === 'subscribed';
    if (choice !== null) return;
    const firstSeenAt = this.preference.firstSeenAt();
    if (firstSeenAt === null) {
      this.preference.markFirstSeen(this.now());
      return;
    }
    this.invitePending = this.now() - firstSeenAt >= NEWSLETTER_INVITE_DELAY_MS;
  }

  async subscribe(email: string, consent: boolean): Promise<boolean> {
    if (this.submitting) return false;
    const address = email.trim();
    if (!consent || address.length > MAX_EMAIL_LENGTH || !NEWSLETTER_EMAIL_PATTERN.test(address)) {
      this.lastError = 'invalid_email';
      return false;
    }
    this.submitting = true;
    this.lastError = null;
    try {
      const result = await this.port.subscribe(address, this.locale());
      if (!result.ok) {
        this.lastError = result.code;
        return false;
      }
      this.preference.setChoice('subscribed');
      this.subscribed = true;
      this.invitePending = false;
      return true;
    } catch {
      // A port is not meant to reject; if one does, the form must not stay locked.
      this.lastError = 'network';
      return false;
    } finally {
      this.submitting = false;
    }
  }

  /** Stored as declined before the operator answers, so the invite never comes twice. */
  consumeInvite(): boolean {
    if (!this.invitePending) return false;
    this.invitePending = false;
    this.preference.setChoice('declined');
    return true;
  }
}

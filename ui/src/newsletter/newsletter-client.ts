import type { Logger } from '../logging/logger';
import type { NewsletterPort } from './newsletter-port';
import type { NewsletterLocale, SubscribeErrorCode, SubscribeRequest, SubscribeResult } from './subscribe-result';

export const NEWSLETTER_API_VERSION = 1;
export const NEWSLETTER_SUBSCRIBE_PATH = '/v1/newsletter/subscribe';
const DEFAULT_TIMEOUT_MS = 10_000;

export interface NewsletterClientOptions {
  /** The sign-up service's base address; empty means there is no service to reach. */
  apiBaseUrl: string;
  timeoutMs?: number;
  fetch?: typeof fetch;
  /** Told the outcome of each sign-up by its code only: the address never reaches the log. */
  logger?: Logger;
}

/** Signs an address up with one HTTPS request and turns every outcome into a code. */
export class NewsletterClient implements NewsletterPort {
  readonly apiBaseUrl: string;
  readonly timeoutMs: number;
  readonly fetchImpl: typeof fetch;
  readonly #logger: Logger | undefined;

  constructor({ apiBaseUrl, timeoutMs, fetch: fetchImpl, logger }: NewsletterClientOptions) {
    this.apiBaseUrl = apiBaseUrl.replace(/\/+$/, '');
    this.timeoutMs = timeoutMs ?? DEFAULT_TIMEOUT_MS;
    // The platform's fetch must be called on the global object, hence the wrapper.
    this.fetchImpl = fetchImpl ?? ((input, init) => globalThis.fetch(input, init));
    this.#logger = logger;
  }

  async subscribe(email: string, locale: NewsletterLocale): Promise<SubscribeResult> {
    const result = await this.#send(email, locale);
    if (result.ok) this.#logger?.info('Inscrição na newsletter concluída', null);
    else this.#logger?.warn('Falha na inscrição na newsletter', { code: result.code });
    return result;
  }

  async #send(email: string, locale: NewsletterLocale): Promise<SubscribeResult> {
    if (!this.apiBaseUrl) return failure('unavailable');
    const body: SubscribeRequest = { apiVersion: NEWSLETTER_API_VERSION, email: email.trim(), locale, source: 'app' };
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(new DOMException('sign-up timed out', 'TimeoutError')), this.timeoutMs);
    try {
      const response = await this.fetchImpl(this.apiBaseUrl + NEWSLETTER_SUBSCRIBE_PATH, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body),
        cache: 'no-store',
        signal: abort.signal,
      });
      if (response.status >= 200 && response.status <= 299) return { ok: true };
      if (response.status === 400) return failure('invalid_email');
      if (response.status === 429) return failure('rate_limited');
      return failure('unavailable');
    } catch (error) {
      const name = (error as { name?: unknown } | null)?.name;
      return failure(name === 'TimeoutError' || name === 'AbortError' || abort.signal.aborted ? 'timeout' : 'network');
    } finally {
      clearTimeout(timer);
    }
  }
}

function failure(code: SubscribeErrorCode): SubscribeResult {
  return { ok: false, code };
}

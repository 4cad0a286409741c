import { describe, expect, it } from 'vitest';
import { NEWSLETTER_INVITE_DELAY_MS, NewsletterController } from './newsletter-controller.svelte';
import type { NewsletterPort } from './newsletter-port';
import { NEWSLETTER_PREFERENCE_KEY, NewsletterPreference } from './newsletter-preference';
import type { NewsletterLocale, SubscribeResult } from './subscribe-result';
import { MemoryStorage } from './testing/memory-storage';

const HOUR = 3_600_000;
const T0 = Date.UTC(2026, 0, 10, 9, 0);

/** A port that records each call and answers when the test says so. */
class ScriptedPort implements NewsletterPort {
  calls: Array<{ email: string; locale: NewsletterLocale }> = [];
  answer: SubscribeResult = { ok: true };
  #pending: Array<() => void> = [];
  held = false;

  subscribe(email: string, locale: NewsletterLocale): Promise<SubscribeResult> {
    this.calls.push({ email, locale });
    const answer = this.answer;
    if (!this.held) return Promise.resolve(answer);
    return new Promise((resolve) => this.#pending.push(() => resolve(answer)));
  }

  release(): void {
    for (const settle of this.#pending.splice(0)) settle();
  }
}

function rig(stored?: object | string) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem(NEWSLETTER_PREFERENCE_KEY, typeof stored === 'string' ? stored : JSON.stringify(stored));
  const port = new ScriptedPort();
  const clock = { now: T0 };
  let locale: NewsletterLocale = 'en';
  const controller = new NewsletterController(port, new NewsletterPreference(() => storage), () => locale, () => clock.now);
  return {
    storage,
    port,
    clock,
    controller,
    setLocale: (next: NewsletterLocale) => (locale = next),
    stored: () => JSON.parse(storage.getItem(NEWSLETTER_PREFERENCE_KEY) ?? 'null'),
  };
}

describe('the newsletter controller at start-up', () => {
  it('stores the first start, then makes the invite due 72 hours later and not a minute before', () => {
    const first = rig();
    first.controller.init();
    expect(first.stored()).toEqual({ firstSeenAt: T0 });
    expect(first.controller.invitePending).toBe(false);

    const cases: Array<[number, boolean]> = [
      [71 * HOUR + 59 * 60_000, false],
      [NEWSLETTER_INVITE_DELAY_MS - 1, false],
      [72 * HOUR, true],
      [30 * 24 * HOUR, true],
      [-5 * HOUR, false],
    ];
    for (const [elapsed, due] of cases) {
      const later = rig(first.stored());
      later.clock.now = T0 + elapsed;
      later.controller.init();
      expect(later.controller.invitePending, `${elapsed} ms after the first start`).toBe(due);
      expect(later.stored()).toEqual({ firstSeenAt: T0 });
    }
  });

  it('does not make the invite due during a run that spans the three days', () => {
    const { controller, clock } = rig({ firstSeenAt: T0 });
    controller.init();
    clock.now = T0 + 100 * HOUR;
    expect(controller.invitePending).toBe(false);
  });

  it.each([
    [{ firstSeenAt: T0 - 100 * HOUR, choice: 'declined' }, false],
    [{ firstSeenAt: T0 - 100 * HOUR, choice: 'subscribed' }, true],
    [{ choice: 'subscribed' }, true],
    [{ choice: 'declined' }, false],
  ])('with %j stored asks nothing and shows subscribed=%s', (stored, subscribed) => {
    const { controller, stored: read } = rig(stored);
    controller.init();
    expect(controller.invitePending).toBe(false);
    expect(controller.subscribed).toBe(subscribed);
    expect(read()).toEqual(stored);
  });

  it.each(['null', 'not json', '{"firstSeenAt":"yesterday","choice":"maybe"}'])(
    'counts %s as nothing stored and starts the three days afresh',
    (stored) => {
      const { controller, stored: read } = rig(stored);
      controller.init();
      expect(controller.invitePending).toBe(false);
      expect(read().firstSeenAt).toBe(T0);
    },
  );
});

describe('signing up', () => {
  const local254 = 'a'.repeat(254 - '@example.com'.length);

  it.each([
    ['an address of 255 characters', `${local254}x@example.com`, true],
    ['no dot after the at sign', 'ana@example', true],
    ['a blank inside', 'ana maria@example.com', true],
    ['a second at sign', 'ana@b@example.com', true],
    ['a no-break space inside', 'ana\u00a0m@example.com', true],
    ['nothing before the at sign', '@example.com', true],
    ['a well-formed address without consent', 'ana@example.com', false],
  ])('refuses %s with invalid_email and sends nothing', async (_, email, consent) => {
    const { controller, port } = rig();
    expect(await controller.subscribe(email, consent)).toBe(false);
    expect(controller.lastError).toBe('invalid_email');
    expect(controller.submitting).toBe(false);
    expect(port.calls).toEqual([]);
  });

  it.each([
    ['an address of 254 characters', `${local254}@example.com`, `${local254}@example.com`],
    ['blanks before and after', ' \t ana@example.com \n', 'ana@example.com'],
    ['two dots after the at sign', 'ana@mail.example.com', 'ana@mail.example.com'],
    ['blanks that make a 256-character text around a 254-character address', ` ${local254}@example.com `, `${local254}@example.com`],
  ])('sends %s, trimmed', async (_, email, sent) => {
    const { controller, port } = rig();
    expect(await controller.subscribe(email, true)).toBe(true);
    expect(port.calls).toEqual([{ email: sent, locale: 'en' }]);
  });

  it('asks the language at each sign-up, so it follows a change of language', async () => {
    const { controller, port, setLocale } = rig();
    port.answer = { ok: false, code: 'unavailable' };
    await controller.subscribe('ana@example.com', true);
    setLocale('pt-BR');
    await controller.subscribe('ana@example.com', true);
    expect(port.calls.map((call) => call.locale)).toEqual(['en', 'pt-BR']);
  });

  it('holds off a second sign-up while one runs, clears the last error as it starts, and stores subscribed on success', async () => {
    const { controller, port, stored } = rig({ firstSeenAt: T0 - 80 * HOUR });
    controller.init();
    expect(controller.invitePending).toBe(true);
    await controller.subscribe('bad', true);
    expect(controller.lastError).toBe('invalid_email');

    port.held = true;
    const first = controller.subscribe('ana@example.com', true);
    expect(controller.submitting).toBe(true);
    expect(controller.lastError).toBeNull();
    expect(await controller.subscribe('bia@example.com', true)).toBe(false);
    expect(port.calls).toHaveLength(1);

    port.release();
    expect(await first).toBe(true);
    expect(controller.submitting).toBe(false);
    expect(controller.subscribed).toBe(true);
    expect(controller.invitePending).toBe(false);
    expect(stored()).toEqual({ firstSeenAt: T0 - 80 * HOUR, choice: 'subscribed' });
  });

  it.each(['rate_limited', 'unavailable', 'timeout', 'network'] as const)('keeps the code %s as the last error', async (code) => {
    const { controller, port, stored } = rig({ firstSeenAt: T0 });
    port.answer = { ok: false, code };
    expect(await controller.subscribe('ana@example.com', true)).toBe(false);
    expect(controller.lastError).toBe(code);
    expect(controller.subscribed).toBe(false);
    expect(stored()).toEqual({ firstSeenAt: T0 });
  });

  it('is not left submitting by a port that rejects', async () => {
    const { controller } = rig();
    const rejecting = new NewsletterController(
      { subscribe: () => Promise.reject(new Error('boom')) },
      controller.preference,
      () => 'en',
    );
    expect(await rejecting.subscribe('ana@example.com', true)).toBe(false);
    expect(rejecting.submitting).toBe(false);
    expect(rejecting.lastError).toBe('network');
  });
});

describe('consuming the invite', () => {
  it('stores declined once, and a later sign-up overwrites it with subscribed', async () => {
    const { controller, stored } = rig({ firstSeenAt: T0 - 72 * HOUR });
    controller.init();
    expect(controller.consumeInvite()).toBe(true);
    expect(controller.invitePending).toBe(false);
    expect(stored()).toEqual({ firstSeenAt: T0 - 72 * HOUR, choice: 'declined' });
    expect(controller.consumeInvite()).toBe(false);
    await controller.subscribe('ana@example.com', true);
    expect(stored().choice).toBe('subscribed');
  });

  it('answers false when the invite is not due', () => {
    const { controller, stored } = rig();
    controller.init();
    expect(controller.consumeInvite()).toBe(false);
    expect(stored().choice).toBeUndefined();
  });
});

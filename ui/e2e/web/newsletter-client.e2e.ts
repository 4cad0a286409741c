import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { SignupServer } from '../helpers/signup-server';
import { makeSignupTestCa } from '../helpers/signup-test-ca';
import { startSignupFixture, type SignupFixture } from './newsletter-harness/signup-fixture';

// The real client in Chromium against a real HTTPS sign-up service on loopback.
describe('the newsletter client over HTTPS', () => {
  let fixture: SignupFixture;
  let service: SignupServer;
  let page: Page;

  beforeAll(async () => {
    fixture = await startSignupFixture();
    ({ service, page } = fixture);
    await page.goto(`${fixture.harnessUrl}?api=${encodeURIComponent(service.origin + '/')}&timeout=1500`);
    await page.waitForFunction(() => window.newsletterHarness !== undefined);
    // Chromium, Vite and openssl together can take a while on a loaded machine.
  }, 180_000);
  afterAll(async () => fixture?.stop());
  beforeEach(() => service.reset());

  const subscribe = (email: string, locale: 'en' | 'pt-BR') =>
    page.evaluate(([e, l]) => window.newsletterHarness.client.subscribe(e, l), [email, locale] as const);

  it.each([
    [201, { ok: true }],
    [200, { ok: true }],
    [400, { ok: false, code: 'invalid_email' }],
    [429, { ok: false, code: 'rate_limited' }],
    [500, { ok: false, code: 'unavailable' }],
    [404, { ok: false, code: 'unavailable' }],
  ])('answers a service status of %i with %j', async (status, expected) => {
    service.answers = [status];
    expect(await subscribe('ana@example.com', 'en')).toEqual(expected);
    expect(service.received).toHaveLength(1);
  });

  it('sends one POST of compact JSON to the sign-up path, with the address trimmed and the language given', async () => {
    expect(await subscribe('  ana@example.com \t', 'pt-BR')).toEqual({ ok: true });
    expect(await subscribe('bia@example.com', 'en')).toEqual({ ok: true });
    const [first, second] = service.received;
    expect(first).toMatchObject({ method: 'POST', path: '/v1/newsletter/subscribe' });
    expect(first!.headers['content-type']).toBe('application/json');
    expect(first!.body).toBe('{"apiVersion":1,"email":"ana@example.com","locale":"pt-BR","source":"app"}');
    expect(JSON.parse(second!.body)).toEqual({ apiVersion: 1, email: 'bia@example.com', locale: 'en', source: 'app' });
    // The browser asked first whether the page's origin may send JSON; no other request went out.
    expect(service.preflights.every((p) => p.headers['access-control-request-headers'] === 'content-type')).toBe(true);
    expect(service.received).toHaveLength(2);
  });

  it('bypasses every cache', async () => {
    await subscribe('ana@example.com', 'en');
    const headers = service.received[0]!.headers;
    expect(headers['cache-control']).toBe('no-cache');
    expect(headers.pragma).toBe('no-cache');
  });

  it('answers timeout when the service holds its answer past the time-out', async () => {
    service.answers = ['hang'];
    const started = Date.now();
    expect(await subscribe('ana@example.com', 'en')).toEqual({ ok: false, code: 'timeout' });
    expect(Date.now() - started).toBeGreaterThanOrEqual(1400);
    expect(service.received).toHaveLength(1);
  });

  it('answers network for a service that is not there, and for a certificate nobody trusts', async () => {
    const foreignCa = makeSignupTestCa();
    const gone = await SignupServer.start(foreignCa);
    const goneOrigin = gone.origin;
    await gone.stop();
    const stranger = await SignupServer.start(foreignCa);
    try {
      const results = await page.evaluate(async ([a, b]) => {
        const { client } = window.newsletterHarness;
        const Client = client.constructor as new (o: { apiBaseUrl: string }) => typeof client;
        return [await new Client({ apiBaseUrl: a }).subscribe('ana@example.com', 'en'), await new Client({ apiBaseUrl: b }).subscribe('ana@example.com', 'en')];
      }, [goneOrigin, stranger.origin] as const);
      expect(results).toEqual([{ ok: false, code: 'network' }, { ok: false, code: 'network' }]);
      expect(stranger.received).toEqual([]);
    } finally {
      await stranger.stop();
      foreignCa.remove();
    }
  });
});
